#include "platform/archivers/archive_lookahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archivers/archiver_fixture.h"
#include "platform/archivers/archive_caches.h"
#include "platform/archivers/arj/arj_adapter.h"
#include "platform/archivers/arj/arj_lookahead.h"
#include "platform/archivers/zip/zip_integrity.h"
#include "platform/archivers/zip/zip_lookahead.h"
#include "support/reads_counted.h"

namespace quillar {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string Describe(const TestReport& report) {
  std::string text = std::to_string(static_cast<int>(report.verdict)) + " " + report.reason;
  for (const std::string& warning : report.warnings) text += " | " + warning;
  return text;
}

// A kind of archive as the test makes and tests it.
struct Kind {
  const char* extension;
  const char* make;  // the shell command that makes "../good" of FILE_ID.DIZ and DATA.TXT
  const LookaheadKind& lookahead;
  std::function<TestReport(const std::filesystem::path&, const ArchiverTools&, ArchiveLookahead*)>
      test;
};

const Kind kKinds[] = {
    {"ZIP", "zip -q ../good FILE_ID.DIZ DATA.TXT", kZipAhead,
     [](const std::filesystem::path& archive, const ArchiverTools& tools,
        ArchiveLookahead* lookahead) { return TestZip(archive, tools, nullptr, lookahead); }},
    {"ARJ", "arj a -y ../good.arj FILE_ID.DIZ DATA.TXT >/dev/null", kArjAhead,
     [](const std::filesystem::path& archive, const ArchiverTools& tools,
        ArchiveLookahead* lookahead) { return TestArj(archive, tools, nullptr, lookahead); }},
};

// Archives of every verdict in one directory, tested in name order as a run would: the
// verdicts made ahead are the ones a test when asked gives, and a file changed after it was
// read ahead is tested as it is now.
TEST(ArchiveLookahead, VerdictsMadeAheadAreTheVerdictsOfTheFilesAsTheyAre) {
  // The caches of a run that takes its shortcuts, as the look-ahead comes only with them.
  ArchiveCaches caches;
  const ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests(), &caches);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.extension);
    testing::Scratch scratch;
    scratch.Write("src/FILE_ID.DIZ", "A description\r\n");
    scratch.Write("src/DATA.TXT", std::string(5000, 'x'));
    testing::Sh("cd '" + (scratch / "src").string() + "' && " + kind.make);
    const std::string good =
        *scratch.Read(std::string("good.") + (kind.extension[0] == 'Z' ? "zip" : "arj"));
    std::string damaged = good;
    const std::size_t stored = damaged.find("A description");  // stored: too short to pack
    ASSERT_NE(stored, std::string::npos);
    damaged[stored] ^= 0x20;
    const std::filesystem::path dir = scratch / "dir";
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
      const std::string name = "A" + std::to_string(10 + i) + "." + kind.extension;
      names.push_back(name);
      const std::string contents[] = {good, damaged, good.substr(0, good.size() / 2), ""};
      scratch.Write("dir/" + name, contents[i % 4]);
    }
    std::vector<std::string> expected;
    for (const std::string& name : names)
      expected.push_back(Describe(kind.test(dir / name, tools, nullptr)));
    ASSERT_NE(expected[0], expected[1]);

    // Only files whose times would show a later change are read ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DosFileSystem fs({{'C', scratch.path()}});
    ArchiveLookahead lookahead({4, 32 * kMiB});
    lookahead.Ahead(fs, dir / names[0], kind.lookahead, tools);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Changed after it was read ahead: now sound.
    scratch.Write("dir/" + names[5], good);
    expected[5] = expected[0];
    for (const std::string& name : names) {
      lookahead.Ahead(fs, dir / name, kind.lookahead, tools);
      EXPECT_EQ(Describe(kind.test(dir / name, tools, &lookahead)), expected[&name - &names[0]])
          << name;
    }
    EXPECT_GT(lookahead.taken(), 0u);
  }
}

// Whatever the budget, each archive is read once, by a worker or by the test when asked:
// a worker waits for its bytes instead of reading and dropping what it made, and one that
// is still waiting when the run reaches its archive leaves it to the test when asked. An
// archive larger than the budget is tested when asked, and one with members for unzip is
// finished by unzip. The verdicts stay what they are.
TEST(ArchiveLookahead, EachArchiveIsReadOnceWhateverTheBudget) {
  // The caches of a run that takes its shortcuts, as the look-ahead comes only with them.
  ArchiveCaches caches;
  const ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests(), &caches);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.extension);
    testing::Scratch scratch;
    scratch.Write("small/FILE_ID.DIZ", "A description\r\n");
    scratch.Write("small/DATA.TXT", std::string(3000, 'y'));
    scratch.Write("large/FILE_ID.DIZ", "A large one\r\n");
    std::string noise(300 * 1024, '\0');
    std::uint32_t seed = 1;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    scratch.Write("large/DATA.TXT", noise);
    for (const char* which : {"small", "large"}) {
      std::string make = kind.make;
      make.replace(make.find("../good"), 7, std::string("../") + which);
      testing::Sh("cd '" + (scratch / which).string() + "' && " + make);
    }
    const char* suffix = kind.extension[0] == 'Z' ? "zip" : "arj";
    const std::string small = *scratch.Read(std::string("small.") + suffix);
    const std::string large = *scratch.Read(std::string("large.") + suffix);
    ASSERT_GT(large.size(), 256 * 1024u);
    // A ZIP whose first member says it is imploded, which unzip alone reads: the worker tests
    // the other members, and unzip the one left to it (unzip reads the file too).
    std::string imploded = small;
    if (kind.extension[0] == 'Z') {
      imploded[8] = 6;
      imploded[imploded.find("PK\x01\x02") + 10] = 6;
    }
    const std::string contents[] = {small, large, small.substr(0, small.size() - 30), small,
                                    imploded};
    const int reads_of[] = {1, 1, 1, 1, kind.extension[0] == 'Z' ? 2 : 1};
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
      names.push_back("B" + std::to_string(100 + i) + "." + kind.extension);
      scratch.Write("dir/" + names.back(), contents[i % 5]);
    }
    const std::filesystem::path dir = scratch / "dir";
    std::vector<std::string> expected;
    for (const std::string& name : names)
      expected.push_back(Describe(kind.test(dir / name, tools, nullptr)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    for (const std::size_t budget : {std::size_t{64} * 1024, kMiB, 32 * kMiB}) {
      SCOPED_TRACE(budget);
      DosFileSystem fs({{'C', scratch.path()}});
      ArchiveLookahead lookahead({6, budget});
      testing::ReadsCounted reads(dir);
      // The workers get ahead of the run for a while, as while a run lists an archive.
      lookahead.Ahead(fs, dir / names[0], kind.lookahead, tools);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (const std::string& name : names) {
        lookahead.Ahead(fs, dir / name, kind.lookahead, tools);
        EXPECT_EQ(Describe(kind.test(dir / name, tools, &lookahead)), expected[&name - &names[0]])
            << name;
      }
      const std::map<std::string, int> counted = reads.Reads();
      for (const std::string& name : names) {
        EXPECT_EQ(counted.count(name) ? counted.at(name) : 0, reads_of[(&name - &names[0]) % 5])
            << name;
      }
      EXPECT_GT(lookahead.taken(), 0u);
    }
  }
}

// A kind that counts what it makes, made slowly for some names and failing for others.
struct Counted {
  std::mutex mutex;
  std::map<std::string, int> makes;
};
Counted counted;
std::optional<MadeAhead> MakeCounted(const std::filesystem::path& archive, const struct ::stat&,
                                     const ArchiverTools&, LookaheadBudget&, BudgetBuffer&) {
  const std::string name = archive.filename();
  {
    std::lock_guard lock(counted.mutex);
    ++counted.makes[name];
  }
  if (name.starts_with("SLOW")) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (name.find("FAIL") != std::string::npos) throw std::bad_alloc();
  MadeAhead made;
  if (::stat(archive.c_str(), &made.read_from) != 0) return std::nullopt;
  made.report.reason = "made ahead";
  return made;
}
const LookaheadKind kCountedKind = {"*.TST", 1 << 20, false, MakeCounted};

TEST(ArchiveLookahead, ATestAskedForWhileAWorkerIsAtItWaitsForThatWorker) {
  testing::Scratch scratch;
  for (const char* name : {"SLOW1.TST", "SLOW2.TST", "SLOW3.TST"}) scratch.Write(name, name);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  counted.makes.clear();
  DosFileSystem fs({{'C', scratch.path()}});
  ArchiveLookahead lookahead({4, kMiB});
  const ArchiverTools tools;
  lookahead.Ahead(fs, scratch / "SLOW1.TST", kCountedKind, tools);
  // The workers are at SLOW2 and SLOW3 now; SLOW2 is asked for long before they are done.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  lookahead.Ahead(fs, scratch / "SLOW2.TST", kCountedKind, tools);
  struct stat status {};
  ASSERT_EQ(::stat((scratch / "SLOW2.TST").c_str(), &status), 0);
  const std::optional<TestReport> report =
      lookahead.Take(scratch / "SLOW2.TST", kCountedKind, status);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->reason, "made ahead");
  // Made once each, by the workers: SLOW1 was asked for first and is made when asked.
  const std::map<std::string, int> made{{"SLOW2.TST", 1}, {"SLOW3.TST", 1}};
  EXPECT_EQ(counted.makes, made);
}

// A worker that fails (out of memory, of descriptors) makes no verdict: the test when asked
// reads the archive itself, once, and the archives after it are made ahead as before.
TEST(ArchiveLookahead, AWorkerThatFailsLeavesTheArchiveToTheTestWhenAsked) {
  testing::Scratch scratch;
  const std::vector<std::string> names = {"A1.TST", "B2FAIL.TST", "C3.TST", "D4FAIL.TST", "E5.TST"};
  for (const std::string& name : names) scratch.Write(name, name);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  counted.makes.clear();
  DosFileSystem fs({{'C', scratch.path()}});
  ArchiveLookahead lookahead({2, kMiB});
  const ArchiverTools tools;
  lookahead.Ahead(fs, scratch / names[0], kCountedKind, tools);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<bool> taken;
  for (const std::string& name : names) {
    lookahead.Ahead(fs, scratch / name, kCountedKind, tools);
    struct stat status {};
    ASSERT_EQ(::stat((scratch / name).c_str(), &status), 0);
    taken.push_back(lookahead.Take(scratch / name, kCountedKind, status).has_value());
  }
  EXPECT_EQ(taken, (std::vector<bool>{false, false, true, false, true}));
  const std::map<std::string, int> made{
      {"B2FAIL.TST", 1}, {"C3.TST", 1}, {"D4FAIL.TST", 1}, {"E5.TST", 1}};
  EXPECT_EQ(counted.makes, made);
}

TEST(LookaheadLimits, OneWorkerFewerThanTheCoresFewerUnderLowLimits) {
  struct Case {
    unsigned cores;
    std::uint64_t open_files;
    std::uint64_t address_space;
    unsigned workers;
    std::size_t budget;
  };
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  const Case cases[] = {
      {6, 0, 0, 5, 48 * kMiB},            // no limits: every core but the run's own
      {6, 1024, 0, 5, 48 * kMiB},         // an ordinary descriptor limit
      {16, 0, 0, 15, 48 * kMiB},          // every core but the run's own
      {32, 0, 0, 16, 48 * kMiB},          // no more workers than the bytes feed
      {1, 0, 0, 0, 0},                    // one core: the run's own
      {16, 40, 0, 4, 48 * kMiB},          // few descriptors: a few workers
      {16, 16, 0, 0, 0},                  // very few: none
      {16, 0, 2 * kGiB, 6, 48 * kMiB},    // the address space holds six workers' threads
      {16, 0, 512 * kMiB, 1, 32 * kMiB},  // one worker, and less for it to hold
      {16, 0, 256 * kMiB, 0, 0},          // too little for even one
  };
  for (const Case& c : cases) {
    const LookaheadLimits limits = LookaheadLimitsFor(c.cores, c.open_files, c.address_space);
    EXPECT_EQ(limits.workers, c.workers)
        << c.cores << " " << c.open_files << " " << c.address_space;
    EXPECT_EQ(limits.budget_bytes, c.budget) << c.cores << " " << c.open_files;
  }
}

TEST(LookaheadBudget, ClaimsNeverExceedTheTotalAndAWaiterGivesUpWhenTold) {
  auto shared = std::make_shared<LookaheadBudget>(100);
  LookaheadBudget& budget = *shared;
  EXPECT_TRUE(budget.TryClaim(60));
  EXPECT_FALSE(budget.TryClaim(41));
  EXPECT_FALSE(budget.TryClaim(std::size_t(-1)));
  EXPECT_TRUE(budget.TryClaim(40));
  // A waiter gets its bytes once they are given back.
  std::thread giver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    budget.Release(60);
  });
  EXPECT_TRUE(budget.Claim(50, [] { return false; }));
  giver.join();
  EXPECT_EQ(budget.held(), 90u);
  std::atomic<bool> give_up{false};
  std::thread teller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    give_up = true;
  });
  EXPECT_FALSE(budget.Claim(50, [&] { return give_up.load(); }));
  teller.join();
  EXPECT_EQ(budget.held(), 90u);
}

TEST(LookaheadBudget, BuffersGivenBackAreUsedAgainAndLetGoWhenTheirBytesAreWanted) {
  auto shared = std::make_shared<LookaheadBudget>(100);
  LookaheadBudget& budget = *shared;
  char* first = nullptr;
  {
    BudgetBuffer buffer = budget.TakeBuffer(40);
    ASSERT_TRUE(buffer);
    first = buffer.data();
    EXPECT_EQ(budget.in_use(), 40u);
  }
  // Kept: still claimed, not in use.
  EXPECT_EQ(budget.held(), 40u);
  EXPECT_EQ(budget.in_use(), 0u);
  {
    BudgetBuffer again = budget.TakeBuffer(30);
    EXPECT_EQ(again.data(), first);
    EXPECT_FALSE(budget.TakeBuffer(61));  // 40 in use
    EXPECT_FALSE(budget.TryClaim(61));
  }
  // Bytes wanted for something else let the kept buffer go; one far too large is not used
  // again for a small one, and stays kept while there is room besides.
  EXPECT_TRUE(budget.TryClaim(70));
  EXPECT_EQ(budget.held(), 70u);
  budget.Release(70);
  { const BudgetBuffer large = budget.TakeBuffer(90); }
  BudgetBuffer small = budget.TakeBuffer(10);
  EXPECT_NE(small.data(), nullptr);
  EXPECT_EQ(budget.in_use(), 10u);
  EXPECT_EQ(budget.held(), 100u);
  EXPECT_TRUE(budget.TryClaim(50));
  EXPECT_EQ(budget.held(), 60u);
}

}  // namespace
}  // namespace quillar
