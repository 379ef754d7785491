// Whole runs with DUPCHECK "Y": the new index, duplicates found and deleted, exact matching,
// what is recorded, and an index changed by another program during the run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "e2e/index_fixture.h"
#include "platform/archivers/content_digest.h"
#include "run/listed_identities.h"
#include "support/reads_counted.h"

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

// An index far larger than the listing is read for the listing's names only, by a faster
// path where its lines are all plain CR LF lines: both readings find what a scan of every
// line finds.
TEST_F(IndexRunTest, LargeIndexFindsEveryMatchWhetherItsLinesArePlainOrNot) {
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "F" + std::to_string(1000000 + i) + ".ZIP\r\n";
  const std::string matches = "ALPHA.ZIP\r\nbeta.zip\r\nBETA.ZIP \r\nGAMMA.ZIP\r\n";
  const std::string plain = matches + filler + "ALPHA.ZIP\r\n";
  const std::string lone_lf = filler + "ALPHA.ZIP\r\n\nX\r\n" + matches;
  const std::string unended = "ALPHA.ZIP\r\n" + matches + filler;
  const struct {
    const char* what;
    std::string index;
    std::string after;  // FILE.IDX after the run
  } cases[] = {
      {"plain lines", plain, plain + "BETA.ZIP\r\nDELTA.ZIP\r\n"},
      {"a line feed alone", lone_lf, lone_lf + "BETA.ZIP\r\nDELTA.ZIP\r\n"},
      // The first name appended ends the last line.
      {"no line end at the end", unended + "LAST", unended + "LASTBETA.ZIP\r\nDELTA.ZIP\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch.Write("FILE.LST", "");
    for (const char* name : {"ALPHA.ZIP", "BETA.ZIP", "GAMMA.ZIP", "DELTA.ZIP"}) Zip(name);
    scratch.Write("FILE.IDX", c.index);
    const RunResult r = Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Occurrences(r.out, Block("ALPHA.ZIP") + Block("ALPHA.ZIP")), 1) << r.out;
    EXPECT_EQ(Occurrences(r.out, Block("GAMMA.ZIP")), 1) << r.out;
    EXPECT_EQ(Occurrences(r.out, " Duplicate Removed "), 3) << r.out;
    EXPECT_FALSE(InZips("ALPHA.ZIP"));
    EXPECT_TRUE(InZips("BETA.ZIP"));
    EXPECT_FALSE(InZips("GAMMA.ZIP"));
    EXPECT_EQ(Index(), c.after);
  }
}

// Each identity line carries the SHA-256 of its archive's bytes, taken from what the test read:
// the run that records the digests reads each archive as often as one that records none, with
// the run's shortcuts and without them (the whole runs run once more with QUILLAR_PLAIN=1).
// Archives above the size read whole are tested as they are streamed.
TEST_F(IndexRunTest, EachDigestIsOfTheBytesTheTestReadAndCostsNoReadOfItsOwn) {
  const std::vector<std::string> names = {"BIG.ZIP", "BIG.ARJ", "SMALL1.ZIP", "SMALL2.ZIP",
                                          "SMALL.ARJ"};
  for (const std::string& name : names) {
    if (name.starts_with("BIG")) {
      Archive(name, std::string("A large one\r\n"), std::size_t{9} << 20);
    } else {
      Archive(name, std::string("A small one\r\n"), 5000 + name.size());
    }
  }
  // Given time to settle, as an upload has by the time a run lists it: a file changed just
  // now is read again when asked.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto reads_of_a_run = [&] {
    ReadsCounted reads(scratch / "ZIPS");
    const RunResult r = Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FailureReports(r.err), "") << r.err;
    return reads.Reads();
  };
  config.DUPCHECK = "N";
  const std::map<std::string, int> without = reads_of_a_run();
  for (const char* own : {"FILE.LST", "FILE.IDX"}) std::filesystem::remove(scratch / own);
  std::filesystem::remove_all(scratch / ".quillar");
  config.DUPCHECK = "Y";
  const std::map<std::string, int> with = reads_of_a_run();
  EXPECT_EQ(with, without);

  const std::string lines = scratch.Read(".quillar/listed-archives").value_or("");
  for (const std::string& name : names) {
    const std::string digest = DigestHex(Sha256Of(*scratch.Read("ZIPS/" + name)));
    EXPECT_NE(lines.find(" " + name + " sha256=" + digest), std::string::npos) << name << lines;
  }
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
