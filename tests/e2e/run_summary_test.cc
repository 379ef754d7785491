// The closing line on standard error, and the naming of every command line that could not
// be run.
#include <gtest/gtest.h>

#include <filesystem>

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
            "0 failures")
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
            "2 failures");
}

}  // namespace
}  // namespace quillar::testing
