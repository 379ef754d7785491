// Whole runs with DUPCHECK "Y": the new index, duplicates found and deleted, exact matching,
// what is recorded, and an index changed by another program during the run.
#include <gtest/gtest.h>

#include "e2e/index_fixture.h"

namespace quillar::testing {
namespace {

TEST_F(IndexRunTest, WithoutIndexANewOneIsSeededAndTheHandledArchivesRecorded) {
  Zip("ALPHA.ZIP");
  Zip("BETA.ZIP");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FailureReports(r.err), "");
  EXPECT_EQ(r.out.substr(0, Opening(true).size()), Opening(true));
  EXPECT_EQ(Index(), "12345678.123\r\nALPHA.ZIP\r\nBETA.ZIP\r\n");
}

TEST_F(IndexRunTest, ExistingEmptyIndexIsUsedWithoutASeedLine) {
  Zip("ALPHA.ZIP");
  scratch.Write("FILE.IDX", "");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, Opening(false).size()), Opening(false));
  EXPECT_EQ(Index(), "ALPHA.ZIP\r\n");
}

TEST_F(IndexRunTest, SecondRunTakesEveryRecordedArchiveOutAndRecordsNothing) {
  Zip("ALPHA.ZIP");
  Zip("BETA.ZIP");
  ASSERT_EQ(Run().status, 0);
  const std::string index = Index();
  const std::string listing = scratch.Read("FILE.LST").value_or("");
  Zip("GAMMA.ZIP");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(Block("ALPHA.ZIP") + Block("BETA.ZIP")), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ALPHA.ZIP..."), std::string::npos);  // never tested
  EXPECT_FALSE(InZips("ALPHA.ZIP"));
  EXPECT_FALSE(InZips("BETA.ZIP"));
  EXPECT_TRUE(InZips("GAMMA.ZIP"));
  EXPECT_EQ(Index(), index + "GAMMA.ZIP\r\n");
  const std::string after = scratch.Read("FILE.LST").value_or("");
  ASSERT_EQ(after.substr(0, listing.size()), listing);
  EXPECT_EQ(after.find("ALPHA.ZIP", listing.size()), std::string::npos);
  EXPECT_NE(after.find("GAMMA.ZIP", listing.size()), std::string::npos);
}

TEST_F(IndexRunTest, OnlyTheWholeLineMatchesCaseAndTrailingBlanksIncluded) {
  Zip("ALPHA.ZIP");
  scratch.Write("ZIPS/README", "no extension\r\n");
  scratch.Write("FILE.IDX",
                "alpha.zip\r\nALPHA.ZIP \r\n ALPHA.ZIP\r\nREADME.\r\nREADME.  \r\n"
                "readme.   \r\nREADME.   \r\n");
  const std::string index = Index();
  const RunResult r = Run();
  EXPECT_TRUE(InZips("ALPHA.ZIP"));
  EXPECT_FALSE(InZips("README"));
  EXPECT_EQ(Occurrences(r.out, " Duplicate Removed "), 1) << r.out;
  EXPECT_NE(r.out.find(Block("README.   ")), std::string::npos) << r.out;
  EXPECT_EQ(Index(), index + "ALPHA.ZIP\r\n");
}

TEST_F(IndexRunTest, NameStandingTwiceShowsTheBlockTwiceAndDeletesOnce) {
  Zip("ALPHA.ZIP");
  Zip("BETA.ZIP");
  scratch.Write("FILE.IDX", "ALPHA.ZIP\r\nOTHER.ZIP\r\nALPHA.ZIP\r\n");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FailureReports(r.err), "");  // the second match finding the archive gone is no failure
  EXPECT_NE(r.out.find(Block("ALPHA.ZIP") + Block("ALPHA.ZIP")), std::string::npos) << r.out;
  EXPECT_EQ(Occurrences(r.out, " Duplicate Removed "), 2);
  EXPECT_FALSE(InZips("ALPHA.ZIP"));
  EXPECT_EQ(Index(), "ALPHA.ZIP\r\nOTHER.ZIP\r\nALPHA.ZIP\r\nBETA.ZIP\r\n");
}

TEST_F(IndexRunTest, ArchivesMovedAwayAreNotRecorded) {
  config.NODESC = "Y";
  Zip("ALPHA.ZIP");
  BrokenZip("BROKEN.ZIP");
  Zip("NODIZ.ZIP", "");
  scratch.Write("FILE.IDX", "");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(scratch.Exists("BAD/BROKEN.ZIP"));
  EXPECT_TRUE(scratch.Exists("NODESC/NODIZ.ZIP"));
  EXPECT_EQ(Index(), "ALPHA.ZIP\r\n");
}

// The "other program" is a command interpreter wrapped around the program's own: after
// ALPHA.ZIP has been recorded, at its loop tail, it rewrites FILE.IDX, and the lookups after
// that see the new content although the program appended nothing since.
TEST_F(IndexRunTest, IndexChangedByAnotherProgramDuringTheRunIsSeen) {
  Zip("ALPHA.ZIP");
  Zip("BETA.ZIP");
  Zip("GAMMA.ZIP");
  scratch.Write("FILE.IDX", "GAMMA.ZIP\r\n");
  scratch.Write("wrapper.sh",
                "#!/bin/sh\n"
                "case \"$2\" in\n"
                "  @@@@@@@@.BAT) touch tested ;;\n"
                "  'If Exist FILE_ID.DIZ'*)\n"
                "    if [ -e tested ] && [ ! -e changed ]; then\n"
                "      touch changed\n"
                "      printf 'BETA.ZIP\\r\\n' > FILE.IDX\n"  // GAMMA.ZIP and ALPHA.ZIP are gone
                "    fi ;;\n"
                "esac\n"
                "exec '" QUILCMD_BINARY "' \"$@\"\n");
  Sh("chmod +x '" + (scratch / "wrapper.sh").string() + "'");
  const RunResult r = Run({{"COMSPEC", (scratch / "wrapper.sh").string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(InZips("ALPHA.ZIP"));
  EXPECT_FALSE(InZips("BETA.ZIP"));
  EXPECT_TRUE(InZips("GAMMA.ZIP"));
  EXPECT_EQ(Occurrences(r.out, " Duplicate Removed "), 1) << r.out;
  EXPECT_EQ(Index(), "BETA.ZIP\r\nGAMMA.ZIP\r\n");
}

}  // namespace
}  // namespace quillar::testing
