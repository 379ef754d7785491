/*
 * Checks the steps that keep FILE.IDX: probing or seeding it, looking up the current archive's
 * name, and appending that name once its record is written. The fixture supplies a fake platform
 * and a RunState with DUPCHECK "Y"; a test sets the index bytes, calls a step and compares the
 * returned Step, the console and the files. Lookups use a copy of the index kept in the state, so
 * several tests call CheckDuplicate repeatedly on one state to see that the copy follows the file.
 * A test that appends a name sets RecordInIndex to 1 and opens FILE.LST on channel 1 first,
 * because its records are flushed before the name is written.
 */
#include "scan/duplicate_index.h"

#include <gtest/gtest.h>

#include <string>

#include "duplicate_index_fixture.h"
#include "platform/interfaces/failure.h"
#include "platform/interfaces/speedups.h"
#include "run/index_cache.h"
#include "run/listed_identities.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

// --- PrepareIndex and SeedIndex --------------------------------------------------------

TEST_F(DuplicateIndexTest, PrepareProbesAnExistingIndexUnderStageSix) {
  Index("");
  EXPECT_EQ(PrepareIndex(state), Step::OpenFileList);
  EXPECT_EQ(state.ErrorStage, 6);
  EXPECT_EQ(fake.Console(), "{15/0}Using FILE.IDX to check for duplicates..\n");
  // Channel 4 is the index's channel. The probe has to release it, since the fake refuses to open
  // a channel that is already in use.
  EXPECT_FALSE(fake.IsOpen(4));
  EXPECT_EQ(IndexBytes(), "");  // an existing empty index gets no seed line
}

TEST_F(DuplicateIndexTest, PrepareFailsWithoutIndexSoThatItIsSeeded) {
  EXPECT_THROW(PrepareIndex(state), Failure);
  // The stage has to be 6 when the probe throws: FailureRecovery answers stage 6 with
  // Step::SeedIndex, and that is how a missing index comes to be created.
  EXPECT_EQ(state.ErrorStage, 6);
  EXPECT_EQ(fake.Console(), "{15/0}Using FILE.IDX to check for duplicates..\n");
}

TEST_F(DuplicateIndexTest, PrepareDoesNothingUnlessDupcheckIsExactlyY) {
  // The value is neither trimmed nor case-folded, so "Y " and "y" switch the probe off just as "N"
  // does.
  for (const char* dupcheck : {"N", "y", "", "Y "}) {
    state.config.DUPCHECK = dupcheck;
    // A value PrepareIndex would not set itself, so that an untouched stage shows.
    state.ErrorStage = 2;
    EXPECT_EQ(PrepareIndex(state), Step::OpenFileList) << dupcheck;
    EXPECT_EQ(state.ErrorStage, 2) << dupcheck;
  }
  EXPECT_EQ(fake.Console(), "");
  EXPECT_FALSE(fake.HasFile("FILE.IDX"));
}

TEST_F(DuplicateIndexTest, SeedWritesANewIndexHoldingOnlyTheSeedLine) {
  Index("OLD.ZIP\r\n");
  fake.OpenRead(4, "FILE.IDX");  // left open by a failed probe
  // SeedIndex has to close channel 4 before it writes: the fake refuses both a channel in use and
  // writing to a file that is open for reading.
  EXPECT_EQ(SeedIndex(state), Step::OpenFileList);
  EXPECT_EQ(fake.Console(), "{15/0}Starting New FILE.IDX file..\n");
  EXPECT_EQ(IndexBytes(), "12345678.123\r\n");
  EXPECT_FALSE(fake.IsOpen(4));
}

TEST_F(DuplicateIndexTest, SeedFailsWhenTheIndexCannotBeWritten) {
  fake.SetFile("FILE.IDX", "", /*read_only=*/true);
  EXPECT_THROW(SeedIndex(state), Failure);
}

// --- CheckDuplicate --------------------------------------------------------------------

TEST_F(DuplicateIndexTest, MatchShowsTheBlockAndDeletesExactlyTheArchive) {
  Index("12345678.123\r\nREADME.ZIP\r\n");
  // Shares the base name with the archive, so a deletion that ignored the extension would take it
  // too.
  fake.SetFile("C:\\ZIPS\\README.ARJ", "other");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  EXPECT_EQ(fake.Console(), kBlockReadme);
  EXPECT_EQ(state.DuplicateFound, 1);
  EXPECT_EQ(state.finish_from, FinishFrom::Duplicate);
  EXPECT_FALSE(fake.HasFile("C:\\ZIPS\\README.ZIP"));
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\README.ARJ"));
  EXPECT_FALSE(fake.IsOpen(4));
}

TEST_F(DuplicateIndexTest, NameStandingTwiceRepeatsTheBlockAndDeletesOnce) {
  // The first and third lines match, so the block appears twice. The first match already removes
  // the archive, and the second must not fail because it is gone.
  Index("README.ZIP\r\nOTHER.ZIP\r\nREADME.ZIP\r\n");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  EXPECT_EQ(fake.Console(), std::string(kBlockReadme) + std::string(kBlockReadme));
  EXPECT_FALSE(fake.HasFile("C:\\ZIPS\\README.ZIP"));
}

TEST_F(DuplicateIndexTest, OnlyTheWholeLineMatchesCaseAndTrailingBlanksIncluded) {
  struct Case {
    std::string name;
    std::string index_line;
    bool matches;
  };
  // A name with a blank extension keeps its three blanks: "README.   " has 10 characters and
  // matches only the same 10, not "README.  " with 9.
  const Case cases[] = {
      {"README.ZIP", "readme.zip", false},  {"README.ZIP", "README.ZIP ", false},
      {"README.ZIP", " README.ZIP", false}, {"README.ZIP", "README.ZI", false},
      {"README.   ", "README.", false},     {"README.   ", "README.  ", false},
      {"README.   ", "README.   ", true},   {"README.ZIP", "README.ZIP", true},
  };
  for (const Case& c : cases) {
    // Each case needs its own platform and state, because a match deletes the archive and the
    // state keeps a copy of the index.
    FakePlatform platform;
    RunState run(platform);
    run.config.DUPCHECK = "Y";
    // The extension is the last three characters: "ZIP" for README.ZIP, three blanks for "README.
    // ".
    run.entry = {c.name, c.name.substr(c.name.size() - 3), "", "", "C:\\ZIPS\\" + c.name};
    // The line under test stands between two others, so the result does not depend on it being
    // first or last.
    platform.SetFile("FILE.IDX", "FIRST.ZIP\r\n" + c.index_line + "\r\nLAST.ZIP\r\n");
    platform.SetFile(run.entry.FullPath, "archive");
    const Step next = CheckDuplicate(run);
    EXPECT_EQ(next == Step::FinishArchive, c.matches) << '"' << c.index_line << '"';
    EXPECT_EQ(run.DuplicateFound, c.matches ? 1 : 0) << '"' << c.index_line << '"';
  }
}

TEST_F(DuplicateIndexTest, DecisionByDupcheck) {
  struct Case {
    const char* dupcheck;
    Step next;
    FinishFrom from;
  };
  // Only "N" and "Y" lead to testing the archive; other values, a small "y" included, pass it over
  // and go straight to copying.
  const Case cases[] = {
      {"N", Step::TestArchive, FinishFrom::Handled},
      {"y", Step::CopyArchive, FinishFrom::PassedOver},
      {"", Step::CopyArchive, FinishFrom::PassedOver},
      {"Y", Step::TestArchive, FinishFrom::Handled},
  };
  Index("OTHER.ZIP\r\n");
  for (const Case& c : cases) {
    state.config.DUPCHECK = c.dupcheck;
    // Left at 1 as if by the archive before, to show that CheckDuplicate clears it even when it
    // does no lookup.
    state.DuplicateFound = 1;
    EXPECT_EQ(CheckDuplicate(state), c.next) << c.dupcheck;
    EXPECT_EQ(state.finish_from, c.from) << c.dupcheck;
    EXPECT_EQ(state.DuplicateFound, 0) << c.dupcheck;
  }
  EXPECT_EQ(fake.Console(), "");
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\README.ZIP"));
}

TEST_F(DuplicateIndexTest, NeitherYNorNLeavesTheIndexAlone) {
  state.config.DUPCHECK = "N";
  // With both calls set to fail, a lookup that touched the index in spite of "N" would throw
  // instead of returning TestArchive.
  fake.FailOn("Identify", "FILE.IDX");
  fake.FailOn("OpenRead", "FILE.IDX");
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);
  // RecordInIndex alone is not enough: with DUPCHECK "N" the name is not appended, and no index
  // file comes into being.
  state.RecordInIndex = 1;
  EXPECT_EQ(AppendToIndex(state), Step::FinishArchive);
  EXPECT_FALSE(fake.HasFile("FILE.IDX"));
}

TEST_F(DuplicateIndexTest, LookupFailsWhenTheIndexIsGone) {
  Index("OTHER.ZIP\r\n");
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);
  // The lookup before has already loaded the copy. It must not hide that the file is gone: the
  // step fails and the archive stays.
  fake.RemoveFile("FILE.IDX");
  EXPECT_THROW(CheckDuplicate(state), Failure);
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\README.ZIP"));
}

TEST_F(DuplicateIndexTest, FailedDeletionLeavesTheEntryAsADuplicate) {
  Index("README.ZIP\r\nREADME.ZIP\r\n");
  fake.SetReadOnly("C:\\ZIPS\\README.ZIP", true);
  EXPECT_THROW(CheckDuplicate(state), Failure);
  EXPECT_EQ(fake.Console(), kBlockReadme);  // the failure cuts the scan short
  // Both fields are set before the deletion is tried, so they survive the exception and the entry
  // still counts as a duplicate.
  EXPECT_EQ(state.DuplicateFound, 1);
  EXPECT_EQ(state.finish_from, FinishFrom::Duplicate);
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\README.ZIP"));
}

TEST_F(DuplicateIndexTest, ChangeByAnotherProgramIsSeenAtTheNextLookup) {
  Index("OTHER.ZIP\r\n");
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);
  // Replaces the file without going through AppendToIndex, so only a check of the file itself can
  // show that the copy is out of date.
  Index("OTHER.ZIP\r\nREADME.ZIP\r\n");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  Enter("OTHER.ZIP");
  Index("THIRD.ZIP\r\n");  // rewritten: OTHER.ZIP is gone from it
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);
}

TEST_F(DuplicateIndexTest, IndexIsReadOnceWhileOnlyTheProgramAppends) {
  Index("12345678.123\r\n");
  fake.OpenAppend(1, "FILE.LST");
  state.RecordInIndex = 1;
  // Each round looks up one name and appends it. The copy has to take in the program's own
  // appends; otherwise the index would be read again round after round and loads() would rise
  // above 1.
  for (int i = 0; i < 50; ++i) {
    Enter("A" + std::to_string(i) + ".ZIP");
    ASSERT_EQ(CheckDuplicate(state), Step::TestArchive);
    ASSERT_EQ(AppendToIndex(state), Step::FinishArchive);
  }
  // A7.ZIP reached the index only through an append, so finding it shows that the copy holds the
  // appended names.
  Enter("A7.ZIP");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  EXPECT_EQ(state.index_cache->loads(), 1);
}

// --- AppendToIndex ---------------------------------------------------------------------

TEST_F(DuplicateIndexTest, AppendWritesTheNameAfterTheRecordIsOnDisk) {
  Index("12345678.123\r\n");
  fake.OpenAppend(1, "FILE.LST");
  state.RecordInIndex = 1;
  Enter("README.   ");
  // The order matters because a name in the index gets an archive deleted: if the name reached the
  // disk without its record, a later run could remove an archive that is listed nowhere.
  EXPECT_EQ(AppendToIndex(state), Step::FinishArchive);
  // The three blanks of the empty extension are written too, since a lookup compares whole lines.
  EXPECT_EQ(IndexBytes(), "12345678.123\r\nREADME.   \r\n");
  // FILE.LST to the disk first, then the name written out while its channel is open.
  EXPECT_EQ(fake.Flushes(), (std::vector<std::pair<int, bool>>{{1, true}, {4, false}}));
  EXPECT_FALSE(fake.IsOpen(4));
}

TEST_F(DuplicateIndexTest, AppendNeedsRecordInIndex) {
  Index("");
  // With 0 the step still returns FinishArchive but writes nothing; FILE.LST need not even be
  // open.
  state.RecordInIndex = 0;
  EXPECT_EQ(AppendToIndex(state), Step::FinishArchive);
  EXPECT_EQ(IndexBytes(), "");
}

TEST_F(DuplicateIndexTest, AppendCreatesAMissingIndex) {
  fake.OpenAppend(1, "FILE.LST");
  state.RecordInIndex = 1;
  EXPECT_EQ(AppendToIndex(state), Step::FinishArchive);
  // A missing index is created with the name alone; the seed line comes only from SeedIndex.
  EXPECT_EQ(IndexBytes(), "README.ZIP\r\n");
}

TEST_F(DuplicateIndexTest, AppendBehindAnUnendedLineJoinsItAsAScanWould) {
  // The last line has no CR LF, so the file becomes "FIRST.ZIP", then "LAST.ZIPOTHER.ZIP". The
  // copy in memory has to join the two in the same way, or it would report names that a reading of
  // the file does not find.
  Index("FIRST.ZIP\r\nLAST.ZIP");
  fake.OpenAppend(1, "FILE.LST");
  state.RecordInIndex = 1;
  Enter("OTHER.ZIP");
  ASSERT_EQ(CheckDuplicate(state), Step::TestArchive);
  ASSERT_EQ(AppendToIndex(state), Step::FinishArchive);
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);  // the line is LAST.ZIPOTHER.ZIP
  Enter("LAST.ZIPOTHER.ZIP");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
}

TEST_F(DuplicateIndexTest, AppendOverAClosingCtrlZIsSeen) {
  // The Ctrl-Z stands at offset 11, behind "FIRST.ZIP" and its CR LF. The append writes over it
  // from there; a name put behind it would lie past the end of the text and never be read.
  Index("FIRST.ZIP\r\n\x1a");
  fake.OpenAppend(1, "FILE.LST");
  state.RecordInIndex = 1;
  ASSERT_EQ(CheckDuplicate(state), Step::TestArchive);
  ASSERT_EQ(AppendToIndex(state), Step::FinishArchive);
  EXPECT_EQ(IndexBytes(), "FIRST.ZIP\r\nREADME.ZIP\r\n");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
}

TEST_F(DuplicateIndexTest, FailedAppendLeavesNoPieceOfTheNameAndMemoryAgrees) {
  Index("FIRST.ZIP\r\n");
  fake.OpenAppend(1, "FILE.LST");
  state.RecordInIndex = 1;
  ASSERT_EQ(CheckDuplicate(state), Step::TestArchive);
  fake.disk_free = 4;  // "READ" fits, the rest does not
  EXPECT_THROW(AppendToIndex(state), Failure);
  fake.CloseChannel(4);
  fake.disk_free.reset();
  // The four bytes that fitted are taken back, so the index ends again where it did before the
  // append.
  EXPECT_EQ(IndexBytes(), "FIRST.ZIP\r\n");
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);
  // "READ" is the piece that reached the disk; if it had stayed in the file or in the copy, this
  // lookup would match it.
  Enter("READ");
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);
  Enter("FIRST.ZIP");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
}

// --- The files behind the recorded names ------------------------------------------------

// A match whose file is the one recorded with the name is moved aside; any other is deleted.
TEST_F(DuplicateIndexTest, RecordedFileIsKeptAsideAnyOtherDeleted) {
  struct Case {
    const char* what;
    // Builds the contents of the identities file from the archive's own identity, so that each
    // case can keep, alter or cut the matching line.
    std::string (*lines)(const FileIdentity& archive);
    bool kept;
  };
  // The archive is kept only when name and identity both match on a line that ends in a line feed.
  // Broken lines around a good one do no harm, but the good line itself counts for nothing without
  // its line feed.
  const Case cases[] = {
      {"the file recorded",
       [](const FileIdentity& id) { return FormatListedLine("README.ZIP", id) + "\n"; }, true},
      {"behind a torn line",
       [](const FileIdentity& id) {
         return "1 2\n" + FormatListedLine("README.ZIP", id) + "\n7 8";
       },
       true},
      {"recorded for another name",
       [](const FileIdentity& id) { return FormatListedLine("OTHER.ZIP", id) + "\n"; }, false},
      {"another size",
       [](const FileIdentity& id) {
         FileIdentity other = id;
         ++other.size;
         return FormatListedLine("README.ZIP", other) + "\n";
       },
       false},
      {"its line torn", [](const FileIdentity& id) { return FormatListedLine("README.ZIP", id); },
       false},
      {"recorded before identities were", [](const FileIdentity&) { return std::string(); }, false},
  };
  for (const Case& c : cases) {
    FakePlatform other;
    RunState run(other);
    run.config.DUPCHECK = "Y";
    run.entry = state.entry;
    other.SetFile(run.entry.FullPath, "archive");
    other.SetFile("FILE.IDX", "README.ZIP\r\n");
    // The identity is taken after SetFile has made the archive, so it belongs to the very file
    // CheckDuplicate will find.
    other.own_files[std::string(kListedIdentitiesFile)] =
        c.lines(*other.Identify(run.entry.FullPath));
    EXPECT_EQ(CheckDuplicate(run), Step::FinishArchive) << c.what;
    EXPECT_EQ(other.Console(), kBlockReadme) << c.what;
    // The archive leaves its place in every case; only Kept() and the reported problem tell moving
    // aside from deleting.
    EXPECT_FALSE(other.HasFile(run.entry.FullPath)) << c.what;
    EXPECT_EQ(other.Kept().size(), c.kept ? 1u : 0u) << c.what;
    ASSERT_EQ(other.Problems().size(), c.kept ? 1u : 0u) << c.what;
    if (c.kept) {
      EXPECT_EQ(other.Problems()[0],
                "C:\\ZIPS\\README.ZIP is the archive already listed as README.ZIP in "
                "FILE.IDX: kept as .quillar/kept/C:\\ZIPS\\README.ZIP, not deleted");
      EXPECT_FALSE(run.problem_reported);  // keeping it is no failure
    }
  }
}

// The identity reaches its file before the name reaches FILE.IDX: when it cannot be
// written, the name is not appended either.
TEST_F(DuplicateIndexTest, AppendRecordsTheIdentityBeforeTheName) {
  Index("");
  fake.OpenAppend(1, "FILE.LST");
  state.RecordInIndex = 1;
  // Fails one call only, so the second AppendToIndex below can succeed with the same state.
  fake.FailOn("AppendOwnLine", "", 1);
  EXPECT_THROW(AppendToIndex(state), Failure);
  EXPECT_EQ(IndexBytes(), "");
  fake.CloseChannel(4);
  EXPECT_EQ(AppendToIndex(state), Step::FinishArchive);
  EXPECT_EQ(IndexBytes(), "README.ZIP\r\n");
  // Two attempts leave a single identity line: the failed one wrote none, and the retry adds it
  // once.
  EXPECT_EQ(fake.own_files[std::string(kListedIdentitiesFile)],
            FormatListedLine("README.ZIP", *fake.Identify(state.entry.FullPath)) + "\n");
}

}  // namespace
}  // namespace quillar
