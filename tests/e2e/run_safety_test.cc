// Whole runs under the faults a collection must survive: a full disk (a file size limit
// gives EFBIG as a full disk gives ENOSPC), a second run at once, the leftovers of a killed
// run, a stop signal in the middle of a run, and few descriptors or little memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "e2e/listing_fixture.h"

namespace quillar::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSeed = "12345678.123\r\n";

class RunSafetyTest : public ListingRunTest {
 protected:
  RunSafetyTest() {
    config.TESTARC = "Y";
    config.NODESC = "Y";  // a misfiled archive would land in NODESC
    config.DUPCHECK = "Y";
  }

  RunResult RunWith(RunOptions options) {
    scratch.Write("QUIL.CFG", config.Text());
    options.args = {"ZIPS"};
    options.cwd = scratch.path();
    RunResult result = RunProgram(QUILLAR_BINARY, options);
    CheckListingExports(scratch.path());
    return result;
  }

  /// A COMSPEC script that runs `before` (sh commands; $2 is the command line) and then
  /// the interpreter.
  std::string Interpreter(const std::string& before) {
    scratch.Write("comspec.sh", "#!/bin/sh\n" + before + "\nexec '" QUILCMD_BINARY "' \"$@\"\n");
    Sh("chmod +x '" + (scratch / "comspec.sh").string() + "'");
    return (scratch / "comspec.sh").string();
  }

  /// The hidden entries of a directory of the scratch.
  std::vector<std::string> Hidden(const std::string& dir = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.empty() ? scratch.path() : scratch / dir)) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static bool HasLine(const std::string& text, const std::string& start,
                      const std::vector<std::string>& parts) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(start, 0) != 0) continue;
      bool all = true;
      for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
};

// --- A full disk ---------------------------------------------------------------------------

struct FullDiskCase {
  const char* name;
  const char* file;          // the file whose write fails
  unsigned long limit;       // bytes, for the program's own writes
  std::size_t list_before;   // bytes of FILE.LST before the run
  std::size_t index_before;  // bytes of FILE.IDX before the run (at least the seed line)
  std::size_t diz_size;      // bytes of each archive's FILE_ID.DIZ
  bool commands_unlimited;   // the interpreter runs without the limit
  bool before_first_entry;   // the run ends before the first archive is announced
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class FullDiskTest : public RunSafetyTest, public ::testing::WithParamInterface<FullDiskCase> {};

std::string Filler(std::size_t bytes, const std::string& line) {
  std::string text;
  while (text.size() + line.size() <= bytes) text += line;
  return text;
}

TEST_P(FullDiskTest, TheArchiveStaysWhereItIsAndTheRunEnds) {
  const FullDiskCase& c = GetParam();
  const std::string diz = Filler(c.diz_size, "A test archive\r\n");
  Archive("ALPHA.ZIP", diz);
  Archive("BETA.ZIP", diz);
  const std::string list = Filler(c.list_before, "EARLIER RECORD\r\n");
  const std::string index = kSeed + Filler(c.index_before - 14, "EARLIER.ZIP\r\n");
  if (!list.empty()) scratch.Write("FILE.LST", list);
  scratch.Write("FILE.IDX", index);

  RunOptions options;
  options.file_size_limit = c.limit;
  if (c.commands_unlimited) options.env["COMSPEC"] = Interpreter("ulimit -f unlimited");
  const RunResult r = RunWith(options);

  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(HasLine(r.err, "quillar: ", {c.file, "file too large"})) << r.err;
  EXPECT_TRUE(In("ZIPS", "ALPHA.ZIP"));
  EXPECT_TRUE(In("ZIPS", "BETA.ZIP"));
  EXPECT_TRUE(fs::is_empty(scratch / "BAD"));
  EXPECT_TRUE(fs::is_empty(scratch / "NODESC"));
  EXPECT_EQ(scratch.Read("FILE.LST").value_or(""), list);  // half records cut back
  EXPECT_EQ(scratch.Read("FILE.IDX"), index);
  for (const char* work : {"!!!!!!!!.TMP", "@@@@@@@@.BAT", "FILE_ID.DIZ"}) {
    EXPECT_FALSE(scratch.Exists(work)) << work;
  }
  // The program's own folder may stay: it holds what the names in FILE.IDX stand for.
  std::vector<std::string> hidden = Hidden();
  std::erase(hidden, ".quillar");
  EXPECT_EQ(hidden, std::vector<std::string>{});
  EXPECT_EQ(r.out.find("Testing") == std::string::npos, c.before_first_entry) << r.out;
  EXPECT_EQ(r.out.find("BETA.ZIP"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FullDiskTest,
    ::testing::Values(
        // The listing is bigger than the limit: no entry of a listing cut short is handled.
        FullDiskCase{"Listing", "!!!!!!!!.TMP", 200, 0, 14, 16, false, true},
        FullDiskCase{"TestBatch", "@@@@@@@@.BAT", 40, 0, 14, 16, true, false},
        FullDiskCase{"ExtractedDescription", "FILE_ID.DIZ", 2000, 0, 14, 3000, false, false},
        FullDiskCase{"Record", "FILE.LST", 3030, 3000, 14, 16, false, false},
        // The record is written, its name is not: the record is taken back out.
        FullDiskCase{"IndexName", "FILE.IDX", 3009, 0, 3004, 16, false, false}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return info.param.name; });

TEST_F(RunSafetyTest, ListingFailureKeepsItsConsoleMessage) {
  Archive("ALPHA.ZIP", std::string("A test archive\r\n"));
  RunOptions options;
  options.file_size_limit = 200;
  const RunResult r = RunWith(options);
  EXPECT_EQ(r.out, BannerText() + "\n" + Colour(12, 0) +
                       "\nError creating temp directory listing...\n" + kReset);
}

// --- Two runs at once ----------------------------------------------------------------------

// The lock another run holds on the scratch directory, for the life of the object.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& directory)
      : fd_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { close(fd_); }

 private:
  int fd_;
};

TEST_F(RunSafetyTest, SecondRunAtOnceRefusesAndTouchesNothing) {
  Archive("ALPHA.ZIP", std::string("A test archive\r\n"));
  // The first run's work files and staging.
  scratch.Write("!!!!!!!!.TMP", "the first run's listing\r\n");
  scratch.Write("@@@@@@@@.BAT", "@Echo OFF\r\n");
  scratch.MakeDirectory(".quillar-Ab12Cd");
  {
    HeldLock first(scratch.path());
    const RunResult r = RunWith({});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(r.err, "quillar: ", {"another run"})) << r.err;
    EXPECT_EQ(Occurrences(r.err, "\n"), 1) << r.err;
    EXPECT_EQ(r.out.find("Reading QUIL.CFG"), std::string::npos) << r.out;

    // Without an argument the usage text is shown, and the first run's files stay too.
    const RunResult usage = RunQuillar(scratch.path(), {});
    EXPECT_EQ(usage.status, 0);
    EXPECT_NE(usage.out.find("Usage: QUILLAR <path>"), std::string::npos) << usage.out;

    EXPECT_EQ(scratch.Read("!!!!!!!!.TMP"), "the first run's listing\r\n");
    EXPECT_TRUE(scratch.Exists("@@@@@@@@.BAT"));
    EXPECT_TRUE(scratch.Exists(".quillar-Ab12Cd"));
    EXPECT_FALSE(scratch.Exists("FILE.LST"));
    EXPECT_FALSE(scratch.Exists("FILE.IDX"));
  }
  // Once the first run has ended (however it ended), the next one works.
  const RunResult r = RunWith({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Listing().find("ALPHA.ZIP"), std::string::npos);
}

// --- Leftovers of a killed run -----------------------------------------------------------

TEST_F(RunSafetyTest, NextRunRemovesTheLeftoversOfAKilledRun) {
  Archive("ALPHA.ZIP", std::string("A test archive\r\n"));
  config.COPYMODE = "Y";
  scratch.Write(".quillar-Ab12Cd/FILE_ID.DIZ", "staged\r\n");
  scratch.Write(".quillar-Zz9Yy8", "");
  scratch.Write(".quillar/KEPT.ZIP", "kept by an earlier run");
  scratch.Write(".quillar-notes", "not of our naming");
  for (const char* dir : {"BAD", "NODESC", "COPY"}) {
    scratch.Write(std::string(dir) + "/.quilcmd-copy-Q1w2E3", "half a copy");
  }
  // A copy another run (in another working directory) is writing right now stays.
  scratch.Write("COPY/.quilcmd-copy-Busy00", "being written");
  const int busy = open((scratch / "COPY/.quilcmd-copy-Busy00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(busy, LOCK_EX | LOCK_NB), 0);

  const RunResult r = RunWith({});
  close(busy);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Hidden(), (std::vector<std::string>{".quillar", ".quillar-notes"}));
  EXPECT_EQ(scratch.Read(".quillar/KEPT.ZIP"), "kept by an earlier run");
  EXPECT_EQ(Hidden("BAD"), std::vector<std::string>{});
  EXPECT_EQ(Hidden("NODESC"), std::vector<std::string>{});
  EXPECT_EQ(Hidden("COPY"), std::vector<std::string>{".quilcmd-copy-Busy00"});
  EXPECT_TRUE(In("COPY", "ALPHA.ZIP"));
}

// --- A stop signal -------------------------------------------------------------------------

class StopSignalTest : public RunSafetyTest, public ::testing::WithParamInterface<int> {};

// The interpreter extracts BETA.ZIP's description, says so and then hangs: the signal comes
// while the program waits for it, with the first record written and every work file there.
TEST_P(StopSignalTest, EndsBetweenRecordsAndRemovesTheWorkFiles) {
  const int signal_number = GetParam();
  Archive("ALPHA.ZIP", std::string("A test archive\r\n"));
  Archive("BETA.ZIP", std::string("Another archive\r\n"));
  RunOptions options;
  options.env["COMSPEC"] = Interpreter(
      "case \"$2\" in PKUNZIP*BETA.ZIP*)\n"
      "  '" QUILCMD_BINARY
      "' \"$@\"; touch ready; sleep 10; touch slept; exit 0;;\n"
      "esac");
  options.while_running = [&](int pid) {
    for (int i = 0; i < 2000 && !scratch.Exists("ready"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, signal_number);
  };
  const RunResult r = RunWith(options);

  EXPECT_EQ(r.status, 128 + signal_number) << r.err;
  EXPECT_FALSE(scratch.Exists("slept"));  // the wait ended at once, the interpreter with it
  EXPECT_TRUE(HasLine(r.err, "quillar: ", {"signal " + std::to_string(signal_number)})) << r.err;
  for (const char* work : {"!!!!!!!!.TMP", "@@@@@@@@.BAT", "FILE_ID.DIZ"}) {
    EXPECT_FALSE(scratch.Exists(work)) << work;
  }
  EXPECT_EQ(Listing().rfind("ALPHA.ZIP", 0), 0u) << Listing();
  EXPECT_EQ(Occurrences(Listing(), kSeparator), 1) << Listing();
  EXPECT_EQ(Listing().substr(Listing().size() - kSeparator.size()), kSeparator);
  EXPECT_EQ(Listing().find("BETA.ZIP"), std::string::npos);
  EXPECT_EQ(scratch.Read("FILE.IDX"), std::string(kSeed) + "ALPHA.ZIP\r\n");
  EXPECT_TRUE(In("ZIPS", "BETA.ZIP"));
  EXPECT_EQ(r.out.substr(r.out.size() - std::string(kReset).size()), kReset);
}

// In the program's own interpreter: the signal stops the archiver of the test batch, and the
// batch goes no further, so its move to BADDIR (the archiver "failed") never runs.
TEST_F(RunSafetyTest, StopDuringTheTestBatchMovesNothing) {
  Archive("ALPHA.ARJ", std::string("A test archive\r\n"));
  // A header our own ARJ reader cannot place is left to the host arj, which the batch then
  // runs: here the stand-in below.
  scratch.Write("ZIPS/ALPHA.ARJ", "\x60\xEA and no header that checks out");
  scratch.Write("bin/arj",
                "#!/bin/sh\ntouch '" + (scratch / "ready").string() + "'\nsleep 10\nexit 1\n");
  Sh("chmod +x '" + (scratch / "bin/arj").string() + "'");
  RunOptions options;
  options.env["PATH"] = (scratch / "bin").string() + ":" + std::getenv("PATH");
  options.while_running = [&](int pid) {
    for (int i = 0; i < 2000 && !scratch.Exists("ready"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGTERM);
  };
  const RunResult r = RunWith(options);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_TRUE(In("ZIPS", "ALPHA.ARJ"));
  EXPECT_TRUE(fs::is_empty(scratch / "BAD"));
  EXPECT_EQ(Listing(), "");
  EXPECT_FALSE(scratch.Exists("@@@@@@@@.BAT"));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// --- Few descriptors, little memory ----------------------------------------------------------

struct LimitCase {
  const char* name;
  std::optional<unsigned long> open_files;
  std::optional<unsigned long> address_space;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class ResourceLimitTest : public RunSafetyTest, public ::testing::WithParamInterface<LimitCase> {};

// What the run's own work runs short of (descriptors, memory) is never a verdict on an
// archive: a run files every archive as without the limit, or it ends with exit 1 and says
// why, every archive where it was. With and without the shortcuts it ends alike.
TEST_P(ResourceLimitTest, NoArchiveIsFiledForWhatTheRunRanShortOf) {
  const LimitCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.address_space) GTEST_SKIP() << "the sanitizer maps more than any such limit";
  // Its runtime reads the process's maps to check an object, and cannot with so few.
  if (c.open_files && *c.open_files < 16) GTEST_SKIP() << "the sanitizer needs descriptors";
#endif
  std::vector<std::string> archives;
  for (int i = 0; i < 24; ++i) archives.push_back("A" + std::to_string(100 + i) + ".ZIP");
  archives.push_back("B100.ARJ");
  archives.push_back("B101.ARJ");
  for (const std::string& name : archives) Archive(name, std::string("Described\r\n"));
  scratch.Write("FILE.IDX", kSeed);

  struct Outcome {
    int status;
    std::string list, index;
    bool operator==(const Outcome&) const = default;
  };
  std::vector<Outcome> outcomes;
  for (const std::optional<std::string>& plain : {std::optional<std::string>(), {"1"}}) {
    SCOPED_TRACE(plain ? "QUILLAR_PLAIN=1" : "with the shortcuts");
    fs::remove(scratch / "FILE.LST");
    fs::remove_all(scratch / ".quillar");
    scratch.Write("FILE.IDX", kSeed);
    RunOptions options;
    options.env["QUILLAR_PLAIN"] = plain;
    options.open_files_limit = c.open_files;
    options.address_space_limit = c.address_space;
    const RunResult r = RunWith(options);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
    const std::string list = Listing();
    for (const std::string& name : archives) {
      EXPECT_TRUE(In("ZIPS", name)) << name;
      if (r.status == 0) {
        EXPECT_NE(list.find(name), std::string::npos) << name;
      }
    }
    EXPECT_TRUE(fs::is_empty(scratch / "BAD")) << r.err;
    EXPECT_TRUE(fs::is_empty(scratch / "NODESC")) << r.err;
    if (r.status == 1) {
      EXPECT_TRUE(HasLine(r.err, "quillar: ", {"too many open files"}) ||
                  HasLine(r.err, "quillar: ", {"cannot allocate memory"}))
          << r.err;
    }
    outcomes.push_back({r.status, list, scratch.Read("FILE.IDX").value_or("")});
  }
  // Where the plain run gets through, the run with its shortcuts does the same.
  if (outcomes[1].status == 0) {
    EXPECT_EQ(outcomes[0], outcomes[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ResourceLimitTest,
    ::testing::Values(LimitCase{"Descriptors8", 8, std::nullopt},
                      LimitCase{"Descriptors11", 11, std::nullopt},
                      LimitCase{"Descriptors16", 16, std::nullopt},
                      LimitCase{"Descriptors64", 64, std::nullopt},
                      LimitCase{"AddressSpace16MiB", std::nullopt, 16ul << 20},
                      LimitCase{"AddressSpace64MiB", std::nullopt, 64ul << 20}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillar::testing
