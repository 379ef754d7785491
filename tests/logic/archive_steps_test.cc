// The integrity test, the extraction and the disposal of one archive, step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/disposal.h"
#include "archive/extract_description.h"
#include "archive/integrity.h"
#include "platform/interfaces/failure.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

using Lines = std::vector<std::string>;

// Calls single steps directly on a prepared run state. A step returns the step to go on with, so
// these tests check that value together with the commands, the console and the state's fields. No
// interpreter is attached unless a test sets on_command, so commands are recorded without effect.
class ArchiveStepsTest : public ::testing::Test {
 protected:
  ArchiveStepsTest() : state(fake) {
    state.config.TESTARC = "Y";
    state.config.BADDIR = "C:\\BAD";
    state.config.NODESCDIR = "C:\\NODESC";
    state.config.COPYMODE = "N";
    state.config.COPYDIR = "D:\\COPY";
    Enter("GAME", "ZIP");
  }
  // Fills the entry as for a listed archive and puts the file on the fake disk. A second call
  // replaces the entry, while the file of the first one stays.
  void Enter(const std::string& name, const std::string& ext) {
    state.entry.Extension = ext;
    state.entry.Name = name + "." + ext;
    state.entry.FullPath = "C:\\ZIPS\\" + state.entry.Name;
    fake.SetFile(state.entry.FullPath, "archive");
  }
  // Has to be declared before state, which is constructed from it.
  FakePlatform fake;
  RunState state;
};

// --- TestArchive ---------------------------------------------------------------------

TEST_F(ArchiveStepsTest, TestBatchForAZipIsNinetyNineBytes) {
  // The old batch is longer than the new one, so leftover bytes would show if the file were not
  // replaced as a whole. The new lines take 11, 35 and 53 bytes, together 99.
  fake.SetFile("@@@@@@@@.BAT", std::string(300, 'x'));  // from an earlier run
  EXPECT_EQ(TestArchive(state), Step::ProbeArchive);
  const std::string batch = *fake.File("@@@@@@@@.BAT");
  EXPECT_EQ(batch,
            "@Echo OFF\r\n"
            "PKUNZIP -t C:\\ZIPS\\GAME.ZIP > nul\r\n"
            "IF ERRORLEVEL==1 MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD > nul\r\n");
  EXPECT_EQ(batch.size(), 99u);
  EXPECT_EQ(fake.Commands(), Lines{"@@@@@@@@.BAT"});
  EXPECT_EQ(fake.Console(), "{15/0}Testing C:\\ZIPS\\GAME.ZIP... ");
  // The batch must be closed before the interpreter runs it, and the probe needs the same channel
  // 3 next.
  EXPECT_FALSE(fake.IsOpen(3));
  EXPECT_EQ(state.finish_from, FinishFrom::Handled);
}

// The further formats get the ZIP archive's batch and extraction, each with its own program,
// only when the setting names them.
TEST_F(ArchiveStepsTest, FurtherFormatsUseTheirProgramsOnlyWhenNamed) {
  const struct {
    const char* extension;
    const char* test;
    const char* extract;
  } cases[] = {
      {"LZH", "LHA t ", "LHA e "},     {"LHA", "LHA t ", "LHA e "}, {"LZS", "LHA t ", "LHA e "},
      {"ARC", "ARC t ", "ARC e "},     {"PAK", "PAK t ", "PAK e "}, {"ZOO", "ZOO -test ", "ZOO e "},
      {"RAR", "UNRAR t ", "UNRAR e "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    // Both runs use a platform and state of their own, so the unnamed one proves that neither a
    // batch nor a command comes from the extension alone.
    for (const bool named : {false, true}) {
      FakePlatform platform;
      RunState run(platform);
      run.config = state.config;
      run.formats = named ? Lines{"ZIP", c.extension} : Lines{"ZIP"};
      run.entry.Extension = c.extension;
      run.entry.Name = std::string("GAME.") + c.extension;
      run.entry.FullPath = "C:\\ZIPS\\" + run.entry.Name;
      platform.SetFile(run.entry.FullPath, "archive");
      // The two steps are called back to back, without the probe and the verdict between them.
      // That is why the expected console has no [ok] after "Testing".
      TestArchive(run);
      ExtractDescription(run);
      if (!named) {
        EXPECT_TRUE(platform.Commands().empty());
        EXPECT_FALSE(platform.File("@@@@@@@@.BAT"));
        continue;
      }
      EXPECT_EQ(*platform.File("@@@@@@@@.BAT"),
                "@Echo OFF\r\n" + std::string(c.test) + run.entry.FullPath +
                    " > nul\r\nIF ERRORLEVEL==1 MOVE " + run.entry.FullPath + " C:\\BAD > nul\r\n");
      EXPECT_EQ(platform.Commands(),
                (Lines{"@@@@@@@@.BAT", std::string(c.extract) + run.entry.FullPath +
                                           " FILE_ID.DIZ > nul < QUIL.DAT"}));
      EXPECT_EQ(platform.Console(), "{15/0}Testing " + run.entry.FullPath +
                                        "... {15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n");
    }
  }
}

// Without the MOVE line of 53 bytes the batch shrinks from 99 to 46. A failed test then has no
// effect, and the archive stays in place to be copied.
TEST_F(ArchiveStepsTest, TestBatchInCopyModeHasNoMoveLine) {
  state.config.COPYMODE = "Y";
  TestArchive(state);
  const std::string batch = *fake.File("@@@@@@@@.BAT");
  EXPECT_EQ(batch, "@Echo OFF\r\nPKUNZIP -t C:\\ZIPS\\GAME.ZIP > nul\r\n");
  EXPECT_EQ(batch.size(), 46u);
}

TEST_F(ArchiveStepsTest, TestBatchForAnArjUsesArj) {
  Enter("GAME", "ARJ");
  TestArchive(state);
  EXPECT_EQ(*fake.File("@@@@@@@@.BAT"),
            "@Echo OFF\r\n"
            "ARJ t C:\\ZIPS\\GAME.ARJ > nul\r\n"
            "IF ERRORLEVEL==1 MOVE C:\\ZIPS\\GAME.ARJ C:\\BAD > nul\r\n");
}

// The settings and extensions are compared exactly: a small "y", "Y " with a blank and "zip" in
// small letters do not count. The "Testing" line still appears and the next step is the same, so
// without a test the presence of the file alone decides.
TEST_F(ArchiveStepsTest, NoTestUnlessTestarcIsYAndTheExtensionIsZipOrArj) {
  struct Case {
    std::string testarc;
    std::string extension;
  } cases[] = {{"N", "ZIP"}, {"y", "ZIP"}, {"", "ARJ"},  {"Y ", "ZIP"},
               {"Y", "TXT"}, {"Y", "zip"}, {"Y", "   "}, {"Y", "ZI "}};
  for (const Case& c : cases) {
    FakePlatform other;
    RunState run(other);
    run.config.TESTARC = c.testarc;
    run.entry.Extension = c.extension;
    run.entry.FullPath = "C:\\ZIPS\\X." + c.extension;
    EXPECT_EQ(TestArchive(run), Step::ProbeArchive);
    EXPECT_FALSE(other.HasFile("@@@@@@@@.BAT")) << c.testarc << c.extension;
    EXPECT_TRUE(other.Commands().empty());
    EXPECT_EQ(other.Console(), "{15/0}Testing C:\\ZIPS\\X." + c.extension + "... ");
  }
}

// The failure has to come before any command, or the interpreter would run the old batch, which
// may name another archive.
TEST_F(ArchiveStepsTest, ReadOnlyBatchFailsBeforeAnythingRuns) {
  fake.SetFile("@@@@@@@@.BAT", "old", /*read_only=*/true);
  EXPECT_THROW(TestArchive(state), Failure);
  EXPECT_TRUE(fake.Commands().empty());
  EXPECT_EQ(*fake.File("@@@@@@@@.BAT"), "old");
}

// --- ProbeArchive, ActOnVerdict, RejectArchive ----------------------------------------

TEST_F(ArchiveStepsTest, ProbeLeavesAPresentArchiveOpen) {
  // A stage left by the archive before. The probe must set 4, because the recovery from a failure
  // goes by the stage.
  state.ErrorStage = 5;
  EXPECT_EQ(ProbeArchive(state), Step::ActOnVerdict);
  EXPECT_EQ(state.ErrorStage, 4);
  EXPECT_EQ(state.Found, 1);
  // The archive stays open on channel 3; ReadDescription closes it before it opens the
  // description.
  EXPECT_TRUE(fake.IsOpen(3));
}

// Opening the archive is the test itself: one that the batch moved to BADDIR can no longer be
// opened. Found is still 1 after the failure, so the 0 that makes ActOnVerdict reject has to be
// set by whoever handles the failure.
TEST_F(ArchiveStepsTest, ProbeOfAMissingArchiveFailsUnderStageFour) {
  fake.RemoveFile(state.entry.FullPath);
  fake.SetFile("@@@@@@@@.BAT", "");
  fake.OpenWrite(3, "@@@@@@@@.BAT");  // a half-written batch is closed first
  state.ErrorStage = 5;
  EXPECT_THROW(ProbeArchive(state), Failure);
  EXPECT_EQ(state.ErrorStage, 4);
  EXPECT_EQ(state.Found, 1);
  EXPECT_FALSE(fake.IsOpen(3));
}

// A rejected archive gets no text here, since RejectArchive writes its own message.
TEST_F(ArchiveStepsTest, VerdictShowsOkOrRejects) {
  state.Found = 1;
  EXPECT_EQ(ActOnVerdict(state), Step::ExtractDescription);
  EXPECT_EQ(fake.Console(), "{14/0}[ok]\n");
  fake.ClearConsole();
  state.Found = 0;
  EXPECT_EQ(ActOnVerdict(state), Step::RejectArchive);
  EXPECT_EQ(fake.Console(), "");
}

// This move reads from nul, where the batch's MOVE and the one for archives without description
// write to it. RecordInIndex is cleared so that an archive that has been moved away does not enter
// the index.
TEST_F(ArchiveStepsTest, RejectMovesToBaddirWithItsOwnRedirection) {
  state.RecordInIndex = 1;
  EXPECT_EQ(RejectArchive(state), Step::CopyArchive);
  EXPECT_EQ(fake.Console(), "{12/0}BAD CRC! {7/0}Moved..\n");
  EXPECT_EQ(fake.Commands(), Lines{"MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD < nul"});
  EXPECT_EQ(state.RecordInIndex, 0);
}

// In copy mode nothing is moved or shown, but the flag must still be cleared, or the value of an
// earlier archive would put this one in the index.
TEST_F(ArchiveStepsTest, RejectInCopyModeIsSilentAndKeepsTheArchiveOutOfTheIndex) {
  state.config.COPYMODE = "Y";
  state.RecordInIndex = 1;  // left by an earlier archive
  EXPECT_EQ(RejectArchive(state), Step::CopyArchive);
  EXPECT_EQ(fake.Console(), "");
  EXPECT_TRUE(fake.Commands().empty());
  EXPECT_EQ(state.RecordInIndex, 0);
}

// The command would be 141 characters long: 5 for "MOVE ", 16 for the path, a blank, 113 for
// BADDIR and 6 for the redirection. RecordInIndex is cleared before the failure, so the archive
// stays out of the index even then.
TEST_F(ArchiveStepsTest, RejectWithAMoveTooLongForTheInterpreterFails) {
  state.config.BADDIR = "C:\\" + std::string(110, 'B');
  state.RecordInIndex = 1;
  EXPECT_THROW(RejectArchive(state), Failure);
  EXPECT_EQ(state.RecordInIndex, 0);
}

// --- ExtractDescription --------------------------------------------------------------

TEST_F(ArchiveStepsTest, ExtractionOfAZipEndsItsLine) {
  // No interpreter is attached, so no FILE_ID.DIZ comes out, and [ok] is shown all the same.
  // Whether there is a description turns out in ReadDescription, when it opens the file.
  EXPECT_EQ(ExtractDescription(state), Step::ReadDescription);
  EXPECT_EQ(fake.Console(), "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n");
  EXPECT_EQ(fake.Commands(), Lines{"PKUNZIP C:\\ZIPS\\GAME.ZIP FILE_ID.DIZ > nul < QUIL.DAT"});
}

// The line is left open so that a short first description line can follow on it. ARJ also takes no
// input from QUIL.DAT.
TEST_F(ArchiveStepsTest, ExtractionOfAnArjLeavesTheCursorBesideOk) {
  Enter("GAME", "ARJ");
  EXPECT_EQ(ExtractDescription(state), Step::ReadDescription);
  EXPECT_EQ(fake.Console(), "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]");
  EXPECT_EQ(fake.Commands(), Lines{"ARJ x C:\\ZIPS\\GAME.ARJ FILE_ID.DIZ > nul"});
}

// The step returned is the same as for an archive. With nothing extracted, ReadDescription finds
// no file, and the entry is treated as one without description.
TEST_F(ArchiveStepsTest, NothingIsExtractedFromOtherFiles) {
  Enter("NOTES", "TXT");
  EXPECT_EQ(ExtractDescription(state), Step::ReadDescription);
  EXPECT_EQ(fake.Console(), "");
  EXPECT_TRUE(fake.Commands().empty());
}

// The limit applies to the whole command, not to the path. "PKUNZIP ", the member name and the
// redirections add 37 characters, so a path of 89 makes 126, which fails, and one of 87 makes 124,
// which passes.
TEST_F(ArchiveStepsTest, ExtractionTooLongForTheInterpreterFails) {
  state.entry.FullPath = "C:\\" + std::string(82, 'Z') + ".ZIP";  // 89 characters
  EXPECT_THROW(ExtractDescription(state), Failure);
  EXPECT_EQ(fake.Console(), "{15/0}Extracting FILE_ID.DIZ... ");
  state.entry.FullPath = "C:\\" + std::string(80, 'Z') + ".ZIP";  // 87: just fits
  EXPECT_NO_THROW(ExtractDescription(state));
}

// --- HandleMissingDescription -----------------------------------------------------------

TEST_F(ArchiveStepsTest, HandleMissingDescriptionTable) {
  // A move needs three things together: Found at 0, NODESC exactly "Y" and COPYMODE anything but
  // "Y". The row with COPYMODE "y" is therefore moved, and the one with NODESC "y" is not.
  // RecordInIndex becomes 0 for a moved archive and 1 for the others.
  struct Case {
    int found;
    std::string nodesc;
    std::string copymode;
    bool moved;
  } cases[] = {
      {1, "Y", "N", false}, {1, "N", "Y", false}, {0, "Y", "N", true},  {0, "Y", "y", true},
      {0, "Y", "Y", false}, {0, "N", "N", false}, {0, "y", "N", false}, {0, "", "N", false},
  };
  for (const Case& c : cases) {
    FakePlatform other;
    RunState run(other);
    run.Found = c.found;
    run.config.NODESC = c.nodesc;
    run.config.COPYMODE = c.copymode;
    run.config.NODESCDIR = "C:\\NODESC";
    run.entry.FullPath = "C:\\ZIPS\\A.ZIP";
    const std::string label = std::to_string(c.found) + c.nodesc + "/" + c.copymode;
    EXPECT_EQ(HandleMissingDescription(run), Step::WritePlaceholderRecord) << label;
    EXPECT_EQ(run.RecordInIndex, c.moved ? 0 : 1) << label;
    EXPECT_EQ(other.Console(), c.moved ? "{9/0}NO DESC! {7/0}Moved..\n" : "") << label;
    EXPECT_EQ(other.Commands(), c.moved ? Lines{"MOVE C:\\ZIPS\\A.ZIP C:\\NODESC > nul"} : Lines{})
        << label;
  }
}

// Apart from record_written this is the state that leads to a move. The flag has to win, or
// FILE.LST would name an archive that is no longer there.
TEST_F(ArchiveStepsTest, AnArchiveWithItsRecordWrittenIsNeverMovedAway) {
  state.Found = 0;  // a failure after the record sent it here
  state.config.NODESC = "Y";
  state.record_written = true;
  EXPECT_EQ(HandleMissingDescription(state), Step::WritePlaceholderRecord);
  EXPECT_TRUE(fake.Commands().empty());
  EXPECT_EQ(state.RecordInIndex, 1);
}

// --- CopyArchive and FinishArchive --------------------------------------------------

TEST_F(ArchiveStepsTest, CopyOnlyForArchivesThatWentThroughOrWerePassedOver) {
  // The redirection reads from nul, which is part of the exact command line expected.
  const std::string kCopy = "COPY C:\\ZIPS\\GAME.ZIP D:\\COPY < nul";
  struct Case {
    FinishFrom from;
    std::string copymode;
    Lines commands;
  } cases[] = {
      {FinishFrom::Handled, "Y", {kCopy}},
      {FinishFrom::PassedOver, "Y", {kCopy}},
      {FinishFrom::Handled, "N", {}},
      {FinishFrom::Handled, "y", {}},
  };
  for (const Case& c : cases) {
    FakePlatform other;
    RunState run(other);
    run.entry = state.entry;
    run.config = state.config;
    run.config.COPYMODE = c.copymode;
    run.finish_from = c.from;
    other.SetFile("C:\\ZIPS\\GAME.ZIP", "archive");
    // Plays the interpreter's part: the copy must exist with the same bytes as the source, or
    // CopyArchive would report a failure and skip the index.
    other.on_command = [&](std::string_view) { other.SetFile("D:\\COPY\\GAME.ZIP", "archive"); };
    EXPECT_EQ(CopyArchive(run), Step::AppendToIndex);
    EXPECT_EQ(other.Commands(), c.commands) << static_cast<int>(c.from) << c.copymode;
    EXPECT_EQ(other.Console(), "");
    EXPECT_TRUE(other.Problems().empty());
  }
}

// The program learns of a failed copy from the file system: no copy, or one that differs.
// The archive then skips the index, and the one report names the command and the reason.
TEST_F(ArchiveStepsTest, CopyThatFailedSkipsTheIndexWithOneReport) {
  const std::string kCopy = "COPY C:\\ZIPS\\GAME.ZIP D:\\COPY < nul";
  struct Case {
    // Set before the command runs and not changed by it, so "other" stands for an older file of
    // the same name that COPY did not replace.
    std::optional<std::string> copy;  // what COPYDIR holds afterwards
    std::vector<std::string> errors;  // what the interpreter said
    std::string reason;
  } cases[] = {
      {std::nullopt, {"Cannot copy C:\\ZIPS\\GAME.ZIP - File too large"}, "File too large"},
      {std::nullopt, {}, "no copy D:\\COPY\\GAME.ZIP was made"},
      {"other", {"File exists, not copied - D:\\COPY\\GAME.ZIP"}, "File exists"},
  };
  for (const Case& c : cases) {
    FakePlatform other;
    RunState run(other);
    run.entry = state.entry;
    run.config = state.config;
    run.config.COPYMODE = "Y";
    run.config.DUPCHECK = "Y";
    // Together with DUPCHECK at Y this would put the archive in the index. The report can then
    // rightly say that it is not recorded there.
    run.RecordInIndex = 1;
    run.finish_from = FinishFrom::Handled;
    other.SetFile("C:\\ZIPS\\GAME.ZIP", "archive");
    if (c.copy) other.SetFile("D:\\COPY\\GAME.ZIP", *c.copy);
    other.command_errors[kCopy] = c.errors;
    // Going straight to FinishArchive leaves out AppendToIndex, while the deletion of FILE_ID.DIZ
    // at the end of the loop still takes place.
    EXPECT_EQ(CopyArchive(run), Step::FinishArchive) << c.reason;
    ASSERT_EQ(other.Problems().size(), 1u) << c.reason;
    const std::string& report = other.Problems()[0];
    // Searching backwards from position 0 can match only there, so this checks that the report
    // starts with the command.
    EXPECT_EQ(report.rfind(kCopy + ": ", 0), 0u) << report;
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    EXPECT_NE(report.find("GAME.ZIP is not recorded in FILE.IDX"), std::string::npos) << report;
    EXPECT_TRUE(run.problem_reported);
  }
}

// The deletion must not depend on how the line ended. A FILE_ID.DIZ left behind would be taken as
// the description of the next archive.
TEST_F(ArchiveStepsTest, LoopTailDeletesTheDescriptionForEveryLine) {
  for (FinishFrom from : {FinishFrom::Handled, FinishFrom::PassedOver, FinishFrom::Duplicate,
                          FinishFrom::NotArchive}) {
    FakePlatform other;
    RunState run(other);
    run.entry = state.entry;
    run.config = state.config;
    run.config.COPYMODE = "Y";
    run.finish_from = from;
    EXPECT_EQ(FinishArchive(run), Step::ReadListingLine);
    EXPECT_EQ(other.Commands(), Lines{"If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul"});
  }
}

// --- A move out of the scanned directory ------------------------------------------------

// Whether the archive is still in place after its move decides; the interpreter's words
// give the reason, and what a move that went through (or a test that passed) says is only
// passed on.
TEST(ArchiveMoveTest, AnArchiveLeftInPlaceIsAFailureWithTheReason) {
  const std::string kBatchMove =
      "@@@@@@@@.BAT, IF ERRORLEVEL==1 MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD > nul";
  const std::string kRefused = "Not moved, the destination is not a directory - C:\\BAD";
  // The three places from which an archive can be moved: the batch's own MOVE line, the rejection,
  // and the step for archives without description.
  enum class Via { kTestBatch, kReject, kNoDescription };
  struct Case {
    const char* what;
    Via via;
    std::vector<std::string> errors;
    // Whether the simulated command takes the archive out of the scanned directory.
    bool moved;
    std::string failure;  // empty: none
  };
  // For the batch, an archive still in place proves nothing, since a passed test leaves it there
  // too; a refused move shows only in the interpreter's words. For the other two ways a move was
  // certainly asked for, so staying in place is a failure even without a word, as in "reject
  // silent".
  const std::vector<Case> cases = {
      {"batch refused",
       Via::kTestBatch,
       {kRefused},
       false,
       kBatchMove + ": " + kRefused + "; GAME.ZIP stays where it is"},
      {"batch moved", Via::kTestBatch, {}, true, ""},
      {"test passed", Via::kTestBatch, {}, false, ""},
      {"test passed with a word of its own",
       Via::kTestBatch,
       {"a member was not tested"},
       false,
       ""},
      {"reject refused",
       Via::kReject,
       {"Invalid switch - /srv/bad"},
       false,
       "MOVE C:\\ZIPS\\GAME.ZIP /srv/bad < nul: Invalid switch - /srv/bad; GAME.ZIP stays "
       "where it is"},
      {"reject silent",
       Via::kReject,
       {},
       false,
       "MOVE C:\\ZIPS\\GAME.ZIP /srv/bad < nul: nothing was moved; GAME.ZIP stays where it is"},
      {"reject renamed", Via::kReject, {"C:\\BAD\\GAME.ZIP exists, moved as GAME~1.ZIP"}, true, ""},
      {"no description refused",
       Via::kNoDescription,
       {kRefused},
       false,
       "MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD > nul: " + kRefused + "; GAME.ZIP stays where it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    RunState state(fake);
    state.config.TESTARC = "Y";
    state.config.NODESC = "Y";
    state.config.COPYMODE = "N";
    state.config.BADDIR = c.via == Via::kReject ? "/srv/bad" : "C:\\BAD";
    state.config.NODESCDIR = "C:\\BAD";
    state.entry = {"GAME.ZIP", "ZIP", "", "", "C:\\ZIPS\\GAME.ZIP"};
    fake.SetFile(state.entry.FullPath, "archive");
    // Without QUIL.DAT the missing-description step would report a failure of its own for a ZIP
    // and spoil the count.
    fake.SetFile("QUIL.DAT", "Y\r\n");
    // The interpreter's words are filed under the command that was sent. For the batch that is its
    // name, although the expected report also quotes the MOVE line inside it.
    const std::string line = c.via == Via::kTestBatch ? "@@@@@@@@.BAT"
                             : c.via == Via::kReject  ? "MOVE C:\\ZIPS\\GAME.ZIP /srv/bad < nul"
                                                      : "MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD > nul";
    fake.command_errors[line] = c.errors;
    fake.on_command = [&](std::string_view run) {
      if (run == line && c.moved) fake.RemoveFile(state.entry.FullPath);
    };
    if (c.via == Via::kTestBatch) TestArchive(state);
    if (c.via == Via::kReject) RejectArchive(state);
    if (c.via == Via::kNoDescription) HandleMissingDescription(state);
    // Words that are merely passed on do not count as a problem, although they stand in Problems()
    // as well. "reject renamed" thus expects a count of 0 and one line.
    EXPECT_EQ(state.problems_reported, c.failure.empty() ? 0 : 1);
    std::vector<std::string> expected = c.failure.empty() ? c.errors : Lines{c.failure};
    EXPECT_EQ(fake.Problems(), expected);
  }
}

// An archive without description whose extraction could not run: QUIL.DAT was missing.
TEST(ArchiveMoveTest, AZipWithoutDescriptionForWantOfQuilDatIsAFailure) {
  struct Case {
    const char* extension;
    bool answer_file;
    int found;
    bool record_written;
    bool failure;
  };
  // The first case fails, and the others each change one condition: QUIL.DAT is there, the archive
  // is an ARJ, which does not read it, a description was found, or the record is already written.
  for (const Case& c : {Case{"ZIP", false, 0, false, true}, Case{"ZIP", true, 0, false, false},
                        Case{"ARJ", false, 0, false, false}, Case{"ZIP", false, 1, false, false},
                        Case{"ZIP", false, 0, true, false}}) {
    SCOPED_TRACE(std::string(c.extension) + (c.answer_file ? " with QUIL.DAT" : "") + " found " +
                 std::to_string(c.found) + (c.record_written ? " written" : ""));
    FakePlatform fake;
    RunState state(fake);
    state.config.NODESC = "N";
    state.entry = {std::string("GAME.") + c.extension, c.extension, "", "",
                   std::string("C:\\ZIPS\\GAME.") + c.extension};
    state.Found = c.found;
    state.record_written = c.record_written;
    if (c.answer_file) fake.SetFile("QUIL.DAT", "Y\r\n");
    // The failure is reported but does not stop the archive, which goes on to the placeholder like
    // one that has no description.
    EXPECT_EQ(HandleMissingDescription(state), Step::WritePlaceholderRecord);
    EXPECT_EQ(state.problems_reported, c.failure ? 1 : 0);
    if (c.failure) {
      EXPECT_EQ(fake.Problems(),
                Lines{"PKUNZIP C:\\ZIPS\\GAME.ZIP FILE_ID.DIZ > nul < QUIL.DAT: could not run, "
                      "there is no QUIL.DAT in the current directory; GAME.ZIP is taken as an "
                      "archive without description"});
    }
  }
}

}  // namespace
}  // namespace quillar
