// The closing line on standard error, and the naming of every command line that could not
// be run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "listing_fixture.h"

namespace quillar::testing {
namespace {

namespace fs = std::filesystem;

using RunSummaryTest = ListingRunTest;

TEST_F(RunSummaryTest, CountsEachArchiveByHowItsLineEnded) {
  Archive("ONE.ZIP", std::string("First\r\n"));
  Archive("TWO.ARJ", std::string("Second\r\n"));
  BrokenArchive("BROKEN.ZIP");
  Archive("NODIZ.ZIP", std::nullopt);
  Archive("SEEN.ZIP", std::string("Listed in an earlier run\r\n"));
  scratch.Write("ZIPS/README.TXT", "a file line like any other, listed without description\r\n");
  scratch.Write("FILE.IDX", "SEEN.ZIP\r\n");
  config.DUPCHECK = "Y";
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SummaryCounts(r.err),
            "6 entries: 2 listed, 1 failed the test, 2 without description, 1 duplicate removed, "
            "0 failures, 0 warnings")
      << r.err;
  // The line ends standard error.
  EXPECT_TRUE(r.err.ends_with(" s\n")) << r.err;
  EXPECT_EQ(Occurrences(Listing(), kSeparator), 4);  // two records and two placeholders
}

TEST_F(RunSummaryTest, NoSummaryBeforeTheListing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"ZIPS"}}) {
    fs::remove(scratch / "QUIL.CFG");
    const RunResult r = RunQuillar(scratch.path(), args);  // usage text, or no QUIL.CFG
    EXPECT_EQ(SummaryCounts(r.err), "") << r.err;
  }
}

TEST_F(RunSummaryTest, EveryCommandLineThatCouldNotBeRunIsNamedOnce) {
  // A directory whose DOS path is 100 characters: its listing command fits, the extraction
  // of its archive (143 characters) and, with a longer BADDIR, the move after it do not.
  std::string deep = "ZIPS";
  while (deep.size() + 9 <= 100) deep += "\\ABCDEFGH";
  deep += "\\" + std::string(100 - deep.size() - 1, 'X');
  ASSERT_EQ(deep.size(), 100u);
  std::string host = deep;
  std::replace(host.begin(), host.end(), '\\', '/');
  scratch.MakeDirectory(host);
  Archive("A.ZIP", std::string("Deep\r\n"));
  fs::rename(scratch / "ZIPS/A.ZIP", scratch / host / "A.ZIP");
  config.TESTARC = "N";
  config.BADDIR = "ZIPS\\..\\BAD";
  scratch.Write("QUIL.CFG", config.Text());
  const RunResult r = RunQuillar(scratch.path(), {host});
  EXPECT_EQ(r.status, 1);
  const std::string reports = FailureReports(r.err);
  EXPECT_EQ(Occurrences(reports, "\n"), 2) << r.err;
  EXPECT_NE(reports.find("not run: PKUNZIP " + deep + "\\A.ZIP FILE_ID.DIZ > nul < QUIL.DAT\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(reports.find("not run: MOVE " + deep + "\\A.ZIP ZIPS\\..\\BAD < nul\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(scratch.Exists(host + "/A.ZIP"));
  EXPECT_EQ(SummaryCounts(r.err),
            "1 entry: 0 listed, 1 failed the test, 0 without description, 0 duplicates removed, "
            "2 failures, 0 warnings");
}

// A move out of the scanned directory that the interpreter refuses leaves the archive where
// it is: a failure of its own, named with the archive and the reason.
TEST_F(RunSummaryTest, ARefusedMoveIsAFailure) {
  const std::string bad_host = (scratch / "BAD").string();
  struct Case {
    const char* what;
    std::function<void(QuilConfig&)> setup;
    std::string archive;  // the one that stays in ZIPS
    std::string move;     // the refused command line (the test batch's, for a damaged one)
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"BADDIR missing", [](QuilConfig& c) { c.BADDIR = "NOSUCH"; }, "BROKEN.ZIP",
       "@@@@@@@@.BAT, IF ERRORLEVEL==1 MOVE ZIPS\\BROKEN.ZIP NOSUCH > nul",
       "Not moved, the destination is not a directory - NOSUCH"},
      {"BADDIR a file", [](QuilConfig& c) { c.BADDIR = "QUIL.DAT"; }, "BROKEN.ZIP",
       "@@@@@@@@.BAT, IF ERRORLEVEL==1 MOVE ZIPS\\BROKEN.ZIP QUIL.DAT > nul",
       "Not moved, the destination is not a directory - QUIL.DAT"},
      {"BADDIR a host path", [bad_host](QuilConfig& c) { c.BADDIR = bad_host; }, "BROKEN.ZIP",
       "@@@@@@@@.BAT, IF ERRORLEVEL==1 MOVE ZIPS\\BROKEN.ZIP " + bad_host + " > nul",
       "Invalid switch - " + bad_host},
      {"NODESCDIR missing",
       [](QuilConfig& c) {
         c.NODESC = "Y";
         c.NODESCDIR = "NOSUCH";
       },
       "NODIZ.ZIP", "MOVE ZIPS\\NODIZ.ZIP NOSUCH > nul",
       "Not moved, the destination is not a directory - NOSUCH"},
  };
  const QuilConfig sound = config;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(scratch / "FILE.LST");
    BrokenArchive("BROKEN.ZIP");
    Archive("NODIZ.ZIP", std::nullopt);
    config = sound;
    c.setup(config);
    const RunResult r = Run();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(scratch.Exists("ZIPS/" + c.archive));
    EXPECT_NE(FailureReports(r.err).find("quillar: " + c.move + ": " + c.reason + "; " + c.archive +
                                         " stays where it is\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(SummaryCounts(r.err).find(", 1 failure, "), std::string::npos) << r.err;
  }
  // Where the move goes through, nothing is counted.
  fs::remove(scratch / "FILE.LST");
  config = sound;
  const RunResult moved = Run();
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_TRUE(scratch.Exists("BAD/BROKEN.ZIP"));
  EXPECT_EQ(FailureReports(moved.err), "");
}

TEST_F(RunSummaryTest, TheClosingLineCountsTheWarnings) {
  Archive("ONE.ZIP", std::string("First\r\n"));
  config.TESTARC = "y";
  scratch.Write("QUIL.CFG", config.Text());
  const RunResult r = RunQuillar(scratch.path(), {"ZIPS"}, {{"FORCE_COLOR", "1"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SummaryCounts(r.err),
            "1 entry: 1 listed, 0 failed the test, 0 without description, 0 duplicates removed, "
            "0 failures, 1 warning")
      << r.err;
  EXPECT_TRUE(r.out.ends_with("\x1b[0m")) << r.out;  // the console still ends as it did
}

}  // namespace
}  // namespace quillar::testing
