// Whole runs over archives made by zip and arj: FILE.LST bytes, the console in its colours
// and where each archive ends.
#include <gtest/gtest.h>

#include "listing_fixture.h"

namespace quillar::testing {
namespace {

// Pins down the bytes of FILE.LST, the console with its colour changes, and the directory each
// archive ends in. Most tests build archives, set config fields and call Run, which leaves the
// console text after the opening message in loop; Screen turns "{fg/bg}" marks into the colour
// codes to compare with. Expected texts rely on archives being handled in name order, not in the
// order they were made. The settings TESTARC, NODESC, COPYMODE and DUPCHECK decide which steps an
// archive goes through, so the tests vary them.
TEST_F(ListingRunTest, TheTwoWorkedExamples) {
  // The exact sizes, six digits here and five for GAME.ARJ, show that the size column is aligned
  // on the right.
  SizedArchive("UTIL.ZIP", "Handy disk utility, version 2\r\nSorts and cleans directories\r\n",
               123456);
  SizedArchive("GAME.ARJ", std::nullopt, 12345);
  Date("ZIPS/UTIL.ZIP", "199405311200");
  Date("ZIPS/GAME.ARJ", "199511021200");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Listing(), "GAME.ARJ        12345  11-02-95  == No Description Found ==\r\n" +
                           kSeparator +
                           "UTIL.ZIP       123456  05-31-94  Handy disk utility, version 2\r\n"
                           "                               | Sorts and cleans directories\r\n" +
                           kSeparator);
  // An archive without a description gets a change to colour 12 and a line break where the echo
  // would be, and no empty line after it.
  EXPECT_EQ(loop, Screen("{15/0}Testing ZIPS\\GAME.ARJ... {14/0}[ok]\n"
                         "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]{12/0}\n"
                         "{15/0}Testing ZIPS\\UTIL.ZIP... {14/0}[ok]\n"
                         "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n"
                         "{9/0}" +
                         kEcho +
                         "Handy disk utility, version 2\n"
                         "{9/0}" +
                         kEcho +
                         "Sorts and cleans directories\n"
                         "\n"));
  EXPECT_TRUE(In("ZIPS", "UTIL.ZIP"));
  EXPECT_TRUE(In("ZIPS", "GAME.ARJ"));
  // The run must clear away the files it worked with in the current directory.
  EXPECT_FALSE(scratch.Exists("FILE_ID.DIZ"));
  EXPECT_FALSE(scratch.Exists("!!!!!!!!.TMP"));
  EXPECT_FALSE(scratch.Exists("@@@@@@@@.BAT"));
}

TEST_F(ListingRunTest, ArjEchoStaysBesideOkUpToThirtyCharacters) {
  const std::string k30 = "Thirty characters of text here";
  const std::string k31 = "Thirty-one characters, one more";
  // The two lengths sit on either side of the limit, so a changed text must fail here and not in
  // the console comparison.
  ASSERT_EQ(k30.size(), 30u);
  ASSERT_EQ(k31.size(), 31u);
  Archive("LONG.ARJ", k31 + "\r\nSecond line\r\n");
  Archive("SHORT.ARJ", k30 + "\r\n");
  Run();
  // Both echoes start with the change to colour 9; at 31 characters a line break follows it, at 30
  // the text goes on beside "[ok]". This holds for arj alone: the ZIP example above breaks the
  // line for a description of 29 characters.
  EXPECT_EQ(loop, Screen("{15/0}Testing ZIPS\\LONG.ARJ... {14/0}[ok]\n"
                         "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]{9/0}\n" +
                         kEcho + k31 + "\n{9/0}" + kEcho +
                         "Second line\n\n"
                         "{15/0}Testing ZIPS\\SHORT.ARJ... {14/0}[ok]\n"
                         "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]{9/0}" +
                         kEcho + k30 + "\n\n"));
}

TEST_F(ListingRunTest, DamagedArchivesGoToBaddir) {
  BrokenArchive("BROKEN.ARJ");
  BrokenArchive("BROKEN.ZIP");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"BROKEN.ARJ", "BROKEN.ZIP"}) {
    EXPECT_TRUE(In("BAD", name)) << name;
    EXPECT_FALSE(In("ZIPS", name)) << name;
    EXPECT_NE(loop.find(Screen(std::string("{15/0}Testing ZIPS\\") + name +
                               "... {12/0}\n{12/0}BAD CRC! {7/0}Moved..\n")),
              std::string::npos)
        << loop;
  }
  // Listing gives "<no FILE.LST>" for a missing file, so this also checks that the file was
  // created, though nothing was listed.
  EXPECT_EQ(Listing(), "");
  // A failed test ends the work on an archive before its description is looked for.
  EXPECT_EQ(loop.find("Extracting"), std::string::npos);
  EXPECT_FALSE(scratch.Exists("@@@@@@@@.BAT"));
}

TEST_F(ListingRunTest, DamagedArchivesInCopyModeAreHandledLikeSoundOnes) {
  BrokenArchive("BROKEN.ARJ");
  BrokenArchive("BROKEN.ZIP");
  config.COPYMODE = "Y";
  Run();
  // In copy mode the outcome of the test changes nothing: the archive stays in ZIPS, is copied,
  // shows "[ok]" and gets a record.
  for (const char* name : {"BROKEN.ARJ", "BROKEN.ZIP"}) {
    EXPECT_TRUE(In("ZIPS", name)) << name;
    EXPECT_TRUE(In("COPY", name)) << name;
    EXPECT_FALSE(In("BAD", name)) << name;
    EXPECT_NE(loop.find(Screen(std::string("{15/0}Testing ZIPS\\") + name + "... {14/0}[ok]\n")),
              std::string::npos)
        << loop;
  }
  EXPECT_EQ(Occurrences(Listing(), kSeparator), 2);
}

TEST_F(ListingRunTest, ArchivesWithoutDescription) {
  // NODESC "Y" moves the archive, or in copy mode leaves it in place and copies it, with no record
  // either way. "N" lists it in both modes. Any other value, such as "x", neither moves nor lists
  // it.
  struct Case {
    std::string nodesc;
    std::string copymode;
    std::string ends_in;  // directory the archive is in afterwards
    bool copied;
    std::string listing;
    std::string console;  // after "[ok]" of the extraction
  } cases[] = {
      {"Y", "N", "NODESC", false, "", "{12/0}\n{9/0}NO DESC! {7/0}Moved..\n"},
      {"Y", "Y", "ZIPS", true, "", "{12/0}\n"},
      {"N", "N", "ZIPS", false,
       "NODIZ.ZIP          40  01-01-95  == No Description Found ==\r\n" + kSeparator, "{12/0}\n"},
      {"N", "Y", "ZIPS", true,
       "NODIZ.ZIP          40  01-01-95  == No Description Found ==\r\n" + kSeparator, "{12/0}\n"},
      {"x", "N", "ZIPS", false, "", "{12/0}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("NODESC " + c.nodesc + ", COPYMODE " + c.copymode);
    // Each case needs a fresh directory, because FILE.LST is appended to and the first case moves
    // its archive away.
    Scratch dir;
    for (const char* sub : {"ZIPS", "BAD", "NODESC", "COPY"}) dir.MakeDirectory(sub);
    dir.Write("QUIL.DAT", "Y\r\n");
    dir.Write("ZIPS/NODIZ.ZIP", std::string(40, 'x'));  // passes no test: TESTARC "N"
    Sh("touch -t 199501011200 '" + (dir / "ZIPS/NODIZ.ZIP").string() + "'");
    QuilConfig cfg;
    cfg.TESTARC = "N";
    cfg.NODESC = c.nodesc;
    cfg.COPYMODE = c.copymode;
    dir.Write("QUIL.CFG", cfg.Text());
    const RunResult r = RunQuillar(dir.path(), {"ZIPS"});
    EXPECT_TRUE(dir.Exists(c.ends_in + "/NODIZ.ZIP"));
    EXPECT_EQ(dir.Exists("COPY/NODIZ.ZIP"), c.copied);
    // Read gives an optional, so an expected "" means an empty FILE.LST, not a missing one.
    EXPECT_EQ(dir.Read("FILE.LST"), c.listing);
    const std::string text = Loop(r.out);
    const std::string ok = Screen("{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n");
    ASSERT_NE(text.find(ok), std::string::npos) << text;
    // Only as many characters as the case expects are compared; whatever the console shows after
    // them is left open.
    EXPECT_EQ(text.substr(text.find(ok) + ok.size(), Screen(c.console).size()), Screen(c.console));
  }
}

TEST_F(ListingRunTest, DupcheckNeitherYNorNWithCopyModeOnlyCopies) {
  Archive("ONE.ZIP", std::string("One\r\n"));
  Archive("TWO.ARJ", std::string("Two\r\n"));
  // A value that is neither "Y" nor "N" skips the test, the listing and FILE.IDX, and leaves only
  // the copy.
  config.DUPCHECK = "x";
  config.COPYMODE = "Y";
  Run();
  EXPECT_EQ(loop.find("Testing"), std::string::npos) << loop;
  EXPECT_TRUE(In("COPY", "ONE.ZIP"));
  EXPECT_TRUE(In("COPY", "TWO.ARJ"));
  EXPECT_TRUE(In("ZIPS", "ONE.ZIP"));
  EXPECT_EQ(Listing(), "");
  EXPECT_FALSE(scratch.Exists("FILE.IDX"));
}

TEST_F(ListingRunTest, StaleDescriptionFromAnEarlierRunIsNotUsed) {
  // The run extracts into this same directory, so a leftover file could pass for the description
  // of an archive that has none.
  scratch.Write("FILE_ID.DIZ", "Left over\r\n");
  Archive("NODIZ.ZIP", std::nullopt);
  Run();
  EXPECT_EQ(Listing().find("Left over"), std::string::npos);
  EXPECT_NE(Listing().find("NODIZ.ZIP"), std::string::npos);
  EXPECT_NE(Listing().find("== No Description Found =="), std::string::npos);
}

TEST_F(ListingRunTest, FilesThatAreNotArchives) {
  scratch.Write("ZIPS/NOTES.TXT", "Just text\r\n");
  scratch.Write("ZIPS/README", "No extension\r\n");
  scratch.MakeDirectory("ZIPS/SUBDIR");
  config.NODESC = "Y";
  Run();
  // Neither name has an archive extension, so "[ok]" comes without an "Extracting" line, and
  // NODESC "Y" then moves the file. README shows as "README.   ", its empty extension filled with
  // three spaces. The subdirectory does not appear at all.
  EXPECT_EQ(loop, Screen("{15/0}Testing ZIPS\\NOTES.TXT... {14/0}[ok]\n"
                         "{12/0}\n{9/0}NO DESC! {7/0}Moved..\n"
                         "{15/0}Testing ZIPS\\README.   ... {14/0}[ok]\n"
                         "{12/0}\n{9/0}NO DESC! {7/0}Moved..\n"));
  EXPECT_TRUE(In("NODESC", "NOTES.TXT"));
  EXPECT_TRUE(In("NODESC", "README"));
  EXPECT_TRUE(scratch.Exists("ZIPS/SUBDIR"));
  EXPECT_EQ(Listing(), "");
}

TEST_F(ListingRunTest, RecordsFollowEarlierRunsRecords) {
  scratch.Write("FILE.LST", "EARLIER RECORD\r\n\x1a");
  Archive("ONE.ZIP", std::string("One\r\n"));
  Date("ZIPS/ONE.ZIP", "199501011200");
  Run();
  const std::string size = std::to_string(scratch.Read("ZIPS/ONE.ZIP")->size());
  // The closing 0x1a of the earlier listing is gone: the new record takes its place, so the text
  // does not end before it. "ONE.ZIP" and six spaces fill the 13 columns of the name.
  EXPECT_EQ(Listing(), "EARLIER RECORD\r\nONE.ZIP      " + std::string(8 - size.size(), ' ') +
                           size + "  01-01-95  One\r\n" + kSeparator);
}

TEST_F(ListingRunTest, FailedCopyAfterTheRecordIsReportedOnceAndListsNothingTwice) {
  Archive("ONE.ZIP", std::string("One\r\n"));
  // With one archive described and one not, the failed copy is met on both paths.
  Archive("TWO.ZIP", std::nullopt);
  config.COPYMODE = "Y";
  config.DUPCHECK = "Y";
  config.COPYDIR = "C:\\" + std::string(110, 'C');  // the copy line is too long to run
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Occurrences(FailureReports(r.err), "\n"), 2) << r.err;
  // The records are written before the copy is tried, so both stay in the listing although the run
  // ends with status 1.
  EXPECT_EQ(Occurrences(Listing(), kSeparator), 2) << Listing();
  EXPECT_EQ(Occurrences(Listing(), "ONE.ZIP"), 1);
  EXPECT_EQ(Occurrences(Listing(), "TWO.ZIP"), 1);
  // Without a copy neither name is recorded: a later run lists both again, never deletes them.
  EXPECT_EQ(scratch.Read("FILE.IDX"), "12345678.123\r\n");
  EXPECT_TRUE(In("ZIPS", "ONE.ZIP"));
  EXPECT_TRUE(In("ZIPS", "TWO.ZIP"));
}

TEST_F(ListingRunTest, UnwritableTestBatchDependsOnTheStageTheLastArchiveLeft) {
  scratch.Write("@@@@@@@@.BAT", "");
  scratch.MakeReadOnly("@@@@@@@@.BAT");
  // A.TXT comes first by name and passes through the description step without needing the batch
  // file, which sets the stage that B.ZIP then meets.
  scratch.Write("ZIPS/A.TXT", "not tested, reaches the description step\r\n");
  Archive("B.ZIP", std::string("Never extracted\r\n"));
  Run();
  EXPECT_EQ(loop, Screen("{15/0}Testing ZIPS\\A.TXT... {14/0}[ok]\n"
                         "{12/0}\n"
                         "{15/0}Testing ZIPS\\B.ZIP... {12/0}\n"));
  // B.ZIP could not be tested, yet it is listed as having no description, because the run carries
  // on from the stage A.TXT left. Its real description is never read, and it is not moved to BAD.
  EXPECT_EQ(Occurrences(Listing(), "== No Description Found =="), 2);
  EXPECT_TRUE(In("ZIPS", "B.ZIP"));
}

// A hidden host file is no archive of the collection: never tested, listed or recorded.
TEST_F(ListingRunTest, AHiddenHostFileIsNeverListed) {
  Archive("GOOD.ZIP", std::string("A good archive\r\n"));
  scratch.Write("ZIPS/.hidden.zip", "not an archive at all");
  // With the duplicate check on, the run keeps FILE.IDX, so the hidden name can be shown to be
  // absent there too.
  config.DUPCHECK = "Y";
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Occurrences(r.out, "Testing "), 1) << r.out;
  EXPECT_EQ(Occurrences(Listing(), kSeparator), 1) << Listing();
  EXPECT_EQ(scratch.Read("FILE.IDX"), "12345678.123\r\nGOOD.ZIP\r\n");
  EXPECT_EQ(scratch.Read("ZIPS/.hidden.zip"), "not an archive at all");
}

}  // namespace
}  // namespace quillar::testing
