// Whole runs with DUPCHECK "Y" where FILE.IDX or a duplicate cannot be used: each failure is
// reported once on standard error, and the run goes on or ends as decided, never in a loop.
#include <gtest/gtest.h>

#include "e2e/index_fixture.h"

namespace quillar::testing {
namespace {

TEST_F(IndexRunTest, IndexThatCannotBeCreatedEndsTheRun) {
  Zip("ALPHA.ZIP");
  scratch.MakeDirectory("FILE.IDX");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, BannerText() + "\n" + Colour(15, 0) +
                       "Using FILE.IDX to check for duplicates..\n" + Colour(12, 0) + "\n" +
                       Colour(15, 0) + "Starting New FILE.IDX file..\n" + Colour(12, 0) +
                       "\nError creating FILE.IDX...\n" + kReset);
  EXPECT_FALSE(scratch.Exists("FILE.LST"));
  EXPECT_FALSE(scratch.Exists("!!!!!!!!.TMP"));
  EXPECT_TRUE(InZips("ALPHA.ZIP"));
}

TEST_F(IndexRunTest, DuplicateThatCannotBeDeletedIsReportedAndSkipped) {
  Zip("ALPHA.ZIP");
  Zip("BETA.ZIP");
  scratch.MakeReadOnly("ZIPS/ALPHA.ZIP");
  scratch.Write("FILE.IDX", "ALPHA.ZIP\r\n");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Occurrences(FailureReports(r.err), "\n"), 1) << r.err;
  EXPECT_NE(r.err.find("ALPHA.ZIP"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(Block("ALPHA.ZIP")), std::string::npos) << r.out;
  EXPECT_TRUE(InZips("ALPHA.ZIP"));
  EXPECT_EQ(Listing().find("ALPHA.ZIP"), std::string::npos);  // not tested or listed
  EXPECT_NE(Listing().find("BETA.ZIP"), std::string::npos);
  EXPECT_EQ(Index(), "ALPHA.ZIP\r\nBETA.ZIP\r\n");
}

TEST_F(IndexRunTest, ReadOnlyIndexKeepsTheRecordsAndReportsEachAppend) {
  Zip("ALPHA.ZIP");
  Zip("BETA.ZIP");
  scratch.Write("FILE.IDX", "OTHER.ZIP\r\n");
  scratch.MakeReadOnly("FILE.IDX");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Occurrences(FailureReports(r.err), "\n"), 2) << r.err;
  EXPECT_EQ(Occurrences(Listing(), "ALPHA.ZIP"), 1);
  EXPECT_EQ(Occurrences(Listing(), "BETA.ZIP"), 1);
  EXPECT_EQ(Index(), "OTHER.ZIP\r\n");
}

// Another program puts a directory in FILE.IDX's place while ALPHA.ZIP is tested: its name
// cannot be appended, and BETA.ZIP cannot be looked up, so it is skipped.
TEST_F(IndexRunTest, IndexLostDuringTheRunSkipsTheEntriesThatCannotBeLookedUp) {
  Zip("ALPHA.ZIP");
  Zip("BETA.ZIP");
  scratch.Write("FILE.IDX", "");
  scratch.Write("wrapper.sh",
                "#!/bin/sh\n"
                "if [ \"$2\" = @@@@@@@@.BAT ] && [ -f FILE.IDX ]; then\n"
                "  rm FILE.IDX && mkdir FILE.IDX\n"
                "fi\n"
                "exec '" QUILCMD_BINARY "' \"$@\"\n");
  Sh("chmod +x '" + (scratch / "wrapper.sh").string() + "'");
  const RunResult r = Run({{"COMSPEC", (scratch / "wrapper.sh").string()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Occurrences(FailureReports(r.err), "\n"), 2) << r.err;
  EXPECT_NE(r.err.find("ALPHA.ZIP"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("BETA.ZIP"), std::string::npos) << r.err;
  EXPECT_EQ(Occurrences(Listing(), "ALPHA.ZIP"), 1);
  EXPECT_EQ(Listing().find("BETA.ZIP"), std::string::npos);
  EXPECT_TRUE(InZips("ALPHA.ZIP"));
  EXPECT_TRUE(InZips("BETA.ZIP"));
}

}  // namespace
}  // namespace quillar::testing
