#include "run/index_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/interfaces/failure.h"
#include "scan/duplicate_index.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

using namespace std::string_literals;

// The lookup as a scan of FILE.IDX from its first line for every entry, nothing kept in
// between: what the in-memory index must be indistinguishable from.
Step ScanCheckDuplicate(RunState& state) {
  Platform& platform = state.platform;
  state.DuplicateFound = 0;
  if (state.config.DUPCHECK == "Y") {
    platform.OpenRead(4, "FILE.IDX");
    bool deleted = false;
    while (!platform.AtEndOfFile(4)) {
      if (platform.ReadLine(4) != state.entry.Name) continue;
      platform.SetColours(15, 4);
      platform.ConsoleWrite(" Duplicate Removed ");
      platform.SetColours(15, 0);
      platform.ConsoleWrite(" ");
      platform.ConsoleWriteLine(state.entry.Name);
      platform.ConsoleWriteLine("");
      state.DuplicateFound = 1;
      if (!deleted) platform.DeleteFiles(state.entry.FullPath);
      deleted = true;
    }
    platform.CloseChannel(4);
  }
  return state.DuplicateFound == 0 ? Step::TestArchive : Step::FinishArchive;
}

void ScanAppendToIndex(RunState& state) {
  Platform& platform = state.platform;
  platform.CloseChannel(4);
  platform.OpenAppend(4, "FILE.IDX");
  platform.WriteLine(4, state.entry.Name);
  platform.CloseChannel(4);
}

class Names {
 public:
  explicit Names(unsigned seed) : random_(seed) {}

  std::string Fresh() {
    static const std::string kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-!";
    static const char* const kExtensions[] = {"ZIP", "ARJ", "   ", "Z  ", "EXE"};
    std::string name;
    for (int i = Below(8) + 1; i > 0; --i) name += kChars[Below(kChars.size())];
    return name + "." + kExtensions[Below(5)];
  }
  // A line that a careless comparison would take for the name.
  std::string NearMiss(std::string name) {
    switch (Below(4)) {
      case 0:
        name[0] = static_cast<char>(name[0] | 0x20);  // lower case
        return name;
      case 1:
        return name + " ";
      case 2:
        name.pop_back();
        return name;
      default:
        return " " + name;
    }
  }
  int Below(std::size_t n) { return static_cast<int>(random_() % n); }

 private:
  std::mt19937 random_;
};

// Lines of every length land in the blocks, a line longer than a block in one of its own,
// and the table grows past its first size; every count stays right.
TEST(IndexLinesTest, CountsLinesAcrossBlocksAndGrowth) {
  IndexLines lines;
  lines.Reserve(10);
  const std::string huge(3 << 20, 'H');
  std::vector<std::string> added;
  for (int i = 0; i < 120000; ++i)
    added.push_back("N" + std::to_string(i) + std::string(i % 23, ' '));
  for (const std::string& line : added) lines.Add(line);
  lines.Add(huge);
  lines.Add(added[7]);
  lines.Add("");
  lines.Add("");
  EXPECT_EQ(lines.distinct(), added.size() + 2);
  EXPECT_EQ(lines.Count(added[7]), 2);
  EXPECT_EQ(lines.Count(added.back()), 1);
  EXPECT_EQ(lines.Count(huge), 1);
  EXPECT_EQ(lines.Count(huge.substr(1)), 0);
  EXPECT_EQ(lines.Count(""), 2);
  EXPECT_EQ(lines.Count("N7"), 0);  // added[7] has seven trailing blanks
  lines.Clear();
  EXPECT_EQ(lines.Count(added[7]), 0);
  EXPECT_EQ(lines.distinct(), 0u);
}

// Lines held with a count of none stand for names expected but not (yet) in the index:
// counted only once they are added, never taken for other lines.
TEST(IndexLinesTest, TrackedLinesCountOnlyWhatIsAddedForThem) {
  IndexLines lines;
  lines.Track("A.ZIP");
  lines.Track("B.ZIP");
  lines.Track("A.ZIP");  // tracked twice: still one line of none
  EXPECT_TRUE(lines.Holds("A.ZIP"));
  EXPECT_EQ(lines.Count("A.ZIP"), 0);
  EXPECT_FALSE(lines.Holds("C.ZIP"));
  EXPECT_FALSE(lines.CountIfHeld("C.ZIP"));
  EXPECT_FALSE(lines.Holds("C.ZIP"));
  EXPECT_TRUE(lines.CountIfHeld("A.ZIP"));
  EXPECT_TRUE(lines.CountIfHeld("A.ZIP"));
  lines.Add("B.ZIP");
  EXPECT_EQ(lines.Count("A.ZIP"), 2);
  EXPECT_EQ(lines.Count("B.ZIP"), 1);
  EXPECT_EQ(lines.distinct(), 2u);
  lines.Clear();
  EXPECT_FALSE(lines.CountIfHeld("A.ZIP"));
}

constexpr std::string_view kLate = "UNASKED.ZIP";

// What the lookups of a run will ask: the names of its steps, drawn before the run.
struct Plan {
  std::vector<std::string> names;
  // The expected names given to the cache: all of them but the one asked at step 450, a
  // name another program puts twice into the index just before, so that the copy of only
  // the expected names meets an unexpected one late.
  std::vector<std::string> expected;
};

Plan MakePlan(unsigned seed, const std::vector<std::string>& pool, int steps) {
  Names names(seed);
  Plan plan;
  for (int step = 0; step < steps; ++step) {
    std::string name = names.Below(5) == 0 ? names.NearMiss(pool[names.Below(pool.size())])
                                           : pool[names.Below(pool.size())];
    if (names.Below(10) == 0) name = names.Fresh();
    plan.names.push_back(name);
  }
  plan.names[450] = kLate;
  plan.expected = plan.names;
  std::erase(plan.expected, kLate);
  return plan;
}

// Two runs side by side over the same files and the same entries: one with the index in
// memory, one scanning the file for every entry. Other programs change FILE.IDX in
// between, with the awkward line ends of DOS text files among the changes. The copy in
// memory holds every line, or (the index being large enough) only the expected names.
TEST(IndexCacheTest, InMemoryIndexAgreesWithAPlainScan) {
  for (const bool expecting : {false, true}) {
    SCOPED_TRACE(expecting ? "only the expected names held" : "every line held");
    Names names(20261222);
    std::vector<std::string> pool;
    for (int i = 0; i < 2000; ++i) pool.push_back(names.Fresh());
    std::string index = "12345678.123\r\n";
    for (int i = 0; i < 1500; ++i) index += pool[names.Below(pool.size())] + "\r\n";
    for (int i = 0; i < 300; ++i) index += names.NearMiss(pool[names.Below(pool.size())]) + "\r\n";
    constexpr int kSteps = 600;
    const Plan plan = MakePlan(7, pool, kSteps);

    FakePlatform cached_platform;
    FakePlatform scanned_platform;
    RunState cached(cached_platform);
    RunState scanned(scanned_platform);
    for (FakePlatform* platform : {&cached_platform, &scanned_platform}) {
      platform->SetFile("FILE.IDX", index);
      platform->OpenAppend(1, "FILE.LST");
    }
    cached.config.DUPCHECK = scanned.config.DUPCHECK = "Y";
    cached.RecordInIndex = 1;
    int sources_asked = 0;
    if (expecting) {
      cached.index_cache = std::make_shared<DuplicateIndexCache>();
      cached.index_cache->ExpectNames(
          [&](Platform&, std::uint64_t) {
            ++sources_asked;
            return std::optional(plan.expected);
          },
          /*from_bytes=*/1000);
    }

    const std::vector<std::string> kChanges = {
        "LATE.ZIP\r\n"s,       "UNENDED.ZIP"s,         "\x1a"s,
        "\x1aHIDDEN.ZIP\r\n"s, "LF.ZIP\nLF2.ZIP\r\n"s, "N\0UL.ZIP\r\n"s,
        "CR.ZIP\rCR2.ZIP\r\n"s};
    int duplicates = 0;
    bool held_only_expected = false;
    for (int step = 0; step < kSteps; ++step) {
      const std::string& name = plan.names[step];
      for (RunState* run : {&cached, &scanned}) {
        run->entry.Name = name;
        run->entry.FullPath = "C:\\ZIPS\\" + name;
      }
      if (names.Below(40) == 0 || step == 450) {
        const int change = step == 450 ? -1 : names.Below(kChanges.size() + 1);
        std::string bytes = *scanned_platform.File("FILE.IDX");
        if (change == -1) {
          bytes += std::string(kLate) + "\r\n" + std::string(kLate) + "\r\n";
        } else if (change == static_cast<int>(kChanges.size())) {
          bytes = bytes.substr(bytes.size() / 2);  // rewritten with fewer lines
        } else {
          bytes += kChanges[change];
        }
        cached_platform.SetFile("FILE.IDX", bytes);
        scanned_platform.SetFile("FILE.IDX", bytes);
      }
      const bool archive_there = names.Below(20) != 0;
      for (FakePlatform* platform : {&cached_platform, &scanned_platform}) {
        if (archive_there) platform->SetFile("C:\\ZIPS\\" + name, "archive");
      }

      bool cached_failed = false;
      bool scanned_failed = false;
      Step cached_next = Step::End;
      Step scanned_next = Step::End;
      try {
        cached_next = CheckDuplicate(cached);
      } catch (const Failure&) {
        cached_failed = true;
        cached_platform.CloseChannel(4);
      }
      try {
        scanned_next = ScanCheckDuplicate(scanned);
      } catch (const Failure&) {
        scanned_failed = true;
        scanned_platform.CloseChannel(4);
      }
      ASSERT_EQ(cached_failed, scanned_failed) << step << " " << name;
      ASSERT_EQ(cached_next, scanned_next) << step << " " << name;
      ASSERT_EQ(cached.DuplicateFound, scanned.DuplicateFound) << step << " " << name;
      ASSERT_EQ(cached_platform.HasFile(cached.entry.FullPath),
                scanned_platform.HasFile(scanned.entry.FullPath))
          << step << " " << name;
      duplicates += cached.DuplicateFound;
      if (step < 450 && cached.index_cache->expected_only()) held_only_expected = true;
      if (cached_next == Step::TestArchive && names.Below(3) != 0) {
        AppendToIndex(cached);
        ScanAppendToIndex(scanned);
      }
    }
    EXPECT_EQ(cached_platform.Console(), scanned_platform.Console());
    EXPECT_EQ(cached_platform.File("FILE.IDX"), scanned_platform.File("FILE.IDX"));
    EXPECT_GT(duplicates, 100);  // the run met many duplicates, not only fresh names
    EXPECT_EQ(held_only_expected, expecting);
    // The names are gathered once, however often the changed file is read again.
    EXPECT_EQ(sources_asked, expecting ? 1 : 0);
    if (expecting) {
      EXPECT_FALSE(cached.index_cache->expected_only());  // since step 450
    }
  }
}

}  // namespace
}  // namespace quillar
