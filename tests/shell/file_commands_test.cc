/*
 * Runs the shell's file commands as whole command lines on a scratch drive C:, then looks at the
 * disk and at the text they left. Standard output and standard error are collected apart and keep
 * growing from one Run to the next, so tests clear them where they compare the text of a later
 * command. The common rule checked here is that a command refuses, or picks another name, before
 * it loses a file's contents.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"
#include "shell/shell_fixture.h"

namespace quillar {
namespace {

using FileCommandsTest = ShellFixture;

// A missing source gives ERRORLEVEL 1 and its message goes to standard output, unlike the messages
// about a taken name or a refused destination.
TEST_F(FileCommandsTest, MoveIntoADirectory) {
  WriteFile("ZIPS/GAME.ZIP", "zip");
  MakeDirectory("BAD");
  EXPECT_EQ(Run("MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD < nul"), 0);
  EXPECT_FALSE(Exists("ZIPS/GAME.ZIP"));
  EXPECT_EQ(ReadFile("BAD/GAME.ZIP").value_or(""), "zip");
  EXPECT_EQ(out(), "C:\\ZIPS\\GAME.ZIP => C:\\BAD\\GAME.ZIP [ok]\r\n");
  // The program's own second move finds nothing and says so.
  out_ = StringOutputSink();
  EXPECT_EQ(Run("MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD < nul"), 1);
  EXPECT_EQ(out(), "File not found - C:\\ZIPS\\GAME.ZIP\r\n");
  EXPECT_EQ(err(), "");
}

// A taken name keeps both files: the moved one takes the next free name, said on standard
// error, where "> nul" cannot hide it.
TEST_F(FileCommandsTest, MoveOntoATakenNameKeepsBothUnderTheNextFreeName) {
  struct Case {
    const char* source;              // in ZIPS
    std::vector<const char*> taken;  // in BAD
    const char* placed_as;
  };
  // Case does not matter, so game.zip takes the name GAME.ZIP. The number goes up until a name is
  // free, and the base is cut to stay within eight characters: LONGNAME becomes LONGNA~1.
  const Case cases[] = {
      {"GAME.ZIP", {"game.zip"}, "GAME~1.ZIP"},
      {"GAME.ZIP", {"GAME.ZIP", "GAME~1.ZIP"}, "GAME~2.ZIP"},
      {"LONGNAME.ARJ", {"LONGNAME.ARJ"}, "LONGNA~1.ARJ"},
      {"README", {"README"}, "README~1"},
  };
  for (const Case& c : cases) {
    // Files left by the case before would take names, so BAD is removed first; WriteFile makes it
    // again.
    std::filesystem::remove_all(root_ / "BAD");
    out_ = StringOutputSink();
    err_ = StringOutputSink();
    WriteFile(std::string("ZIPS/") + c.source, "new");
    for (const char* taken : c.taken) WriteFile(std::string("BAD/") + taken, "old");
    EXPECT_EQ(Run(std::string("MOVE C:\\ZIPS\\") + c.source + " C:\\BAD > nul"), 0) << c.source;
    EXPECT_FALSE(Exists(std::string("ZIPS/") + c.source));
    EXPECT_EQ(ReadFile(std::string("BAD/") + c.placed_as).value_or(""), "new") << c.placed_as;
    for (const char* taken : c.taken) EXPECT_EQ(ReadFile(std::string("BAD/") + taken), "old");
    // The message gives the taken name in capitals even where the host file is game.zip, and it
    // names GAME.ZIP also when GAME~1.ZIP was taken as well.
    std::string shown = c.taken[0];
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(err(), "C:\\BAD\\" + shown + " exists, C:\\ZIPS\\" + c.source +
                         " moved as C:\\BAD\\" + c.placed_as + "\r\n");
  }
}

TEST_F(FileCommandsTest, MoveRefusesADestinationThatIsNotADirectory) {
  WriteFile("ZIPS/GAME.ZIP", "new");
  WriteFile("BAD/GAME.ZIP", "old");
  // A free name, an existing file and a path with a missing parent: none is accepted as a new name
  // for the file.
  for (const char* dest : {"C:\\BADDIR", "C:\\BAD\\GAME.ZIP", "C:\\NO\\WHERE"}) {
    EXPECT_EQ(Run(std::string("MOVE C:\\ZIPS\\GAME.ZIP ") + dest + " > nul"), 1) << dest;
  }
  EXPECT_EQ(ReadFile("ZIPS/GAME.ZIP").value_or(""), "new");
  EXPECT_FALSE(Exists("BADDIR"));
  // "> nul" does not hide the refusal.
  EXPECT_NE(err().find("Not moved, the destination is not a directory - C:\\BADDIR\r\n"),
            std::string::npos)
      << err();
  EXPECT_EQ(ReadFile("BAD/GAME.ZIP").value_or(""), "old");
}

// The file finds its own name taken here, which must not send it to GAME~1.ZIP. The lines reach
// the same directory by absolute and relative paths, through a subdirectory and back, and by .. at
// the root, which stays there.
TEST_F(FileCommandsTest, MoveIntoTheFilesOwnDirectoryLeavesItAlone) {
  for (const char* line : {"MOVE C:\\ZIPS\\GAME.ZIP C:\\ZIPS", "MOVE ZIPS\\GAME.ZIP ZIPS\\.",
                           "MOVE C:\\ZIPS C:\\ZIPS\\SUB\\..", "MOVE C:\\GAME.ZIP ..",
                           "FOR %F IN (ZIPS\\*.*) DO MOVE %F ZIPS"}) {
    SCOPED_TRACE(line);
    WriteFile("ZIPS/GAME.ZIP", "zip");
    WriteFile("GAME.ZIP", "top");
    MakeDirectory("ZIPS/SUB");
    out_ = StringOutputSink();
    EXPECT_EQ(Run(line), 1);
    EXPECT_NE(out().find("onto itself"), std::string::npos) << out();
    EXPECT_EQ(ReadFile("ZIPS/GAME.ZIP").value_or(""), "zip");
    EXPECT_EQ(ReadFile("GAME.ZIP").value_or(""), "top");
    EXPECT_FALSE(Exists("ZIPS/GAME~1.ZIP"));
    EXPECT_FALSE(Exists("GAME~1.ZIP"));
  }
}

TEST_F(FileCommandsTest, MoveKeepsShortExtensionsAndNamesWithoutOne) {
  // Names as the listing filter builds them: trailing blanks and a final point.
  WriteFile("ZIPS/README", "r");
  WriteFile("ZIPS/READ.ME", "m");
  MakeDirectory("NODESC");
  // The trailing blanks and the final point are dropped, so this finds README, a file without an
  // extension.
  Run("MOVE C:\\ZIPS\\README.    C:\\NODESC > nul");
  Run("MOVE C:\\ZIPS\\READ.ME  C:\\NODESC > nul");
  EXPECT_TRUE(Exists("NODESC/README"));
  EXPECT_TRUE(Exists("NODESC/READ.ME"));
  EXPECT_EQ(err(), "");
}

// The count goes to standard output and a refusal to standard error, so the later states are each
// tried with > nul and without. err_ is not cleared, so the refusal's exact text also shows that
// the earlier copies wrote nothing there.
TEST_F(FileCommandsTest, CopyReportsAndNeverOverwrites) {
  WriteFile("ZIPS/GAME.ZIP", "zip");
  MakeDirectory("COPIES");
  Run("COPY C:\\ZIPS\\GAME.ZIP C:\\COPIES < nul");
  EXPECT_EQ(out(), "        1 file(s) copied\r\n");
  EXPECT_EQ(ReadFile("COPIES/GAME.ZIP").value_or(""), "zip");
  EXPECT_TRUE(Exists("ZIPS/GAME.ZIP"));

  // The same bytes there already: a copy that needs to write nothing.
  out_ = StringOutputSink();
  Run("COPY C:\\ZIPS\\GAME.ZIP C:\\COPIES > nul");
  EXPECT_EQ(err(), "");
  Run("COPY C:\\ZIPS\\GAME.ZIP C:\\COPIES < nul");
  EXPECT_EQ(out(), "        1 file(s) copied\r\n");

  // Other bytes (the same size, too): refused, on standard error.
  WriteFile("ZIPS/GAME.ZIP", "ZIP");
  out_ = StringOutputSink();
  Run("COPY C:\\ZIPS\\GAME.ZIP C:\\COPIES > nul");
  EXPECT_EQ(err(), "File exists, not copied - C:\\COPIES\\GAME.ZIP\r\n");
  Run("COPY C:\\ZIPS\\GAME.ZIP C:\\COPIES < nul");
  EXPECT_EQ(out(), "        0 file(s) copied\r\n");
  EXPECT_EQ(ReadFile("COPIES/GAME.ZIP").value_or(""), "zip");
}

// Several sources into one plain name are refused and leave no target behind. Copying a file onto
// itself must not empty it. A star in the target is filled from each source, so C.ZIP, itself a
// copy of A.ZIP, gives C.OLD with the text a.
TEST_F(FileCommandsTest, CopyIntoAFreeNameButNotSeveralIntoOne) {
  WriteFile("A.ZIP", "a");
  WriteFile("B.ZIP", "b");
  Run("COPY A.ZIP C.ZIP");
  EXPECT_EQ(ReadFile("C.ZIP").value_or(""), "a");
  Run("COPY *.ZIP ALL.ZIP");
  EXPECT_FALSE(Exists("ALL.ZIP"));
  Run("COPY A.ZIP A.ZIP");
  EXPECT_EQ(ReadFile("A.ZIP").value_or(""), "a");
  Run("COPY *.ZIP *.OLD");
  EXPECT_EQ(ReadFile("B.OLD").value_or(""), "b");
  EXPECT_EQ(ReadFile("C.OLD").value_or(""), "a");
}

TEST_F(FileCommandsTest, CopyOntoDevicesMakesNoFile) {
  WriteFile("A.TXT", "text\r\n");
  Run("COPY A.TXT NUL");
  Run("COPY A.TXT CON");
  EXPECT_EQ(out(), "        1 file(s) copied\r\ntext\r\n        1 file(s) copied\r\n");
  EXPECT_FALSE(Exists("NUL"));
  EXPECT_FALSE(Exists("CON"));
}

TEST_F(FileCommandsTest, CopyKeepsTheDate) {
  WriteFile("A.ZIP", "a");
  // Set back 1000 days, so that a copy stamped with the present time cannot match by chance.
  std::filesystem::last_write_time(
      root_ / "A.ZIP",
      std::filesystem::last_write_time(root_ / "A.ZIP") - std::chrono::hours(24 * 1000));
  MakeDirectory("DEST");
  Run("COPY A.ZIP DEST");
  EXPECT_EQ(std::filesystem::last_write_time(root_ / "DEST/A.ZIP"),
            std::filesystem::last_write_time(root_ / "A.ZIP"));
}

// DEL must not run when the guard finds no file. Names made of ! and @ signs are taken literally,
// and nul: with a colon works as nul does.
TEST_F(FileCommandsTest, IfExistDelDeletesOnlyWhatIsThere) {
  EXPECT_EQ(Run("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul"), 0);
  EXPECT_EQ(err(), "");
  WriteFile("file_id.diz", "desc");
  Run("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul");
  EXPECT_FALSE(Exists("file_id.diz"));
  WriteFile("!!!!!!!!.TMP", "x");
  WriteFile("@@@@@@@@.BAT", "x");
  Run("If Exist !!!!!!!!.TMP Del !!!!!!!!.TMP > nul");
  Run("If Exist @@@@@@@@.BAT Del @@@@@@@@.BAT > nul:");
  EXPECT_FALSE(Exists("!!!!!!!!.TMP"));
  EXPECT_FALSE(Exists("@@@@@@@@.BAT"));
  EXPECT_EQ(err(), "");
}

// On a POSIX host deletion depends on the rights of the directory, not of the file, so refusing
// KEEP.TXT takes a check by the shell itself. That refusal does not stop the rest of the pattern,
// and the matching directory SUB.TXT is passed over without a message.
TEST_F(FileCommandsTest, DelRefusesReadOnlyAndAsksBeforeEverything) {
  WriteFile("KEEP.TXT", "k");
  std::filesystem::permissions(root_ / "KEEP.TXT", std::filesystem::perms::owner_read);
  WriteFile("GO.TXT", "g");
  MakeDirectory("SUB.TXT");
  Run("DEL *.TXT");
  EXPECT_TRUE(Exists("KEEP.TXT"));
  EXPECT_FALSE(Exists("GO.TXT"));
  EXPECT_TRUE(Exists("SUB.TXT"));
  EXPECT_EQ(err(), "Access denied - C:\\KEEP.TXT\r\n");

  WriteFile("D/A.X", "a");
  Run("DEL D");  // no answer on the null device: nothing goes
  EXPECT_TRUE(Exists("D/A.X"));
  WriteFile("YES.TXT", "Y\r\n");
  // Here the question about deleting everything gets its Y from the file.
  Run("DEL D\\*.* < YES.TXT");
  EXPECT_FALSE(Exists("D/A.X"));
}

// A host name that starts with a point makes the file hidden. Its DOS alias looks like any other
// name, so the commands are tried with the alias as well as with patterns.
TEST_F(FileCommandsTest, HiddenFilesAreNeverPickedNotEvenByTheirAlias) {
  const std::string alias = DosNameFor(".hidden");
  MakeDirectory("SUB");
  for (const std::string& line : std::vector<std::string>{
           "DEL *", "DEL " + alias, "DEL *?F+", "FOR %F IN (*) DO DEL %F", "ERASE C:\\*.",
           "MOVE " + alias + " SUB", "COPY * SUB", "REN " + alias + " SEEN"}) {
    SCOPED_TRACE(line);
    WriteFile(".hidden", "h");
    Run(line + " > nul");
    EXPECT_EQ(ReadFile(".hidden").value_or("gone"), "h");
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "SUB"));
    EXPECT_FALSE(Exists("SEEN"));
  }
}

// With a pattern each file keeps its own base name, so A.TXT becomes A.BAK and B.TXT becomes
// B.BAK.
TEST_F(FileCommandsTest, RenNeverOverAnExistingName) {
  WriteFile("A.TXT", "a");
  WriteFile("B.TXT", "b");
  Run("REN A.TXT B.TXT");
  EXPECT_EQ(ReadFile("A.TXT").value_or(""), "a");
  EXPECT_EQ(ReadFile("B.TXT").value_or(""), "b");
  EXPECT_EQ(err(), "Duplicate file name or file not found\r\n");
  Run("REN *.TXT *.BAK");
  EXPECT_TRUE(Exists("A.BAK"));
  EXPECT_TRUE(Exists("B.BAK"));
}

// The current directory belongs to the Shell object. Changing that of the process would alter
// relative paths for the whole test program, so it is compared before and after CD.
TEST_F(FileCommandsTest, DirectoriesAndTheInterpretersOwnCurrentDirectory) {
  std::filesystem::path process_cwd = std::filesystem::current_path();
  Run("MD WORK");
  Run("CD WORK");
  EXPECT_EQ(shell_->cwd(), root_ / "WORK");
  EXPECT_EQ(std::filesystem::current_path(), process_cwd);
  Run("ECHO here > NOTE.TXT");
  EXPECT_TRUE(Exists("WORK/NOTE.TXT"));
  Run("CD");
  EXPECT_EQ(out(), "C:\\WORK\r\n");
  Run("cd..");
  EXPECT_EQ(shell_->cwd(), root_);
  Run("RD WORK");
  EXPECT_TRUE(Exists("WORK"));  // not empty
  Run("DEL WORK\\NOTE.TXT");
  Run("RD WORK");
  EXPECT_FALSE(Exists("WORK"));
  Run("CD NOWHERE");
  EXPECT_NE(err().find("Invalid directory"), std::string::npos);
}

TEST_F(FileCommandsTest, TypeStopsAtCtrlZ) {
  // The escape ends after 1a because g is not a hexadecimal digit; text starting with a to f would
  // be read as part of it.
  WriteFile("A.TXT", "line\r\n\x1agarbage");
  Run("TYPE A.TXT");
  EXPECT_EQ(out(), "line\r\n");
}

}  // namespace
}  // namespace quillar
