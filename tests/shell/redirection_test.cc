/*
 * Runs single command lines through the fixture's in-process Shell and checks where their input
 * and output go: files, the null device, pipes and host scripts. A test prepares files or scripts,
 * calls Run, then compares the scratch files or the collected out() and err(). Those sinks gather
 * text over the whole test, so an expected value covers the earlier lines too. One test reads
 * through FileInputSource directly, without a Shell.
 */
#include <gtest/gtest.h>

#include "platform/shell/file_streams.h"
#include "shell/shell_fixture.h"

namespace quillar {
namespace {

using RedirectionTest = ShellFixture;

TEST_F(RedirectionTest, OutputToAFileAndAppended) {
  Run("ECHO first > out.txt");
  // No blanks around `>>` and another case of the name: the text must still join the file the
  // first line made.
  Run("echo second>>OUT.TXT");
  EXPECT_EQ(ReadFile("OUT.TXT").value_or("(missing)"), "first\r\nsecond\r\n");
  // A redirection may come before the command, and a single `>` drops the two earlier lines.
  Run(">OUT.TXT echo third");
  EXPECT_EQ(ReadFile("OUT.TXT").value_or("(missing)"), "third\r\n");
  EXPECT_EQ(out(), "");
}

// DOS text ends at Ctrl-Z, so a line added behind it would be out of sight for text readers.
TEST_F(RedirectionTest, AppendWritesOverAFinalCtrlZ) {
  WriteFile("LOG.TXT", "old\r\n\x1a");
  Run("ECHO new >> LOG.TXT");
  EXPECT_EQ(ReadFile("LOG.TXT").value_or(""), "old\r\nnew\r\n");
}

TEST_F(RedirectionTest, EverySpellingOfTheNullDevice) {
  for (const char* target : {"nul", "NUL", "nul:", "NUL:", "Nul"}) {
    Run(std::string("ECHO hidden > ") + target);
    Run(std::string("ECHO hidden >> ") + target);
  }
  EXPECT_EQ(out(), "");
  EXPECT_EQ(err(), "");
  EXPECT_FALSE(Exists("NUL"));
  EXPECT_FALSE(Exists("nul"));
}

TEST_F(RedirectionTest, MissingInputFileStopsTheCommand) {
  MakeDirectory("ZIPS");
  WriteFile("ZIPS/GAME.ZIP", "data");
  // Gives the ERRORLEVEL that the refused MOVE has to leave unchanged.
  int before = Run("ECHO x");
  Run("MOVE C:\\ZIPS\\GAME.ZIP C:\\ > nul < QUIL.DAT");
  EXPECT_EQ(err(), "File not found - QUIL.DAT\r\n");
  EXPECT_TRUE(Exists("ZIPS/GAME.ZIP"));
  EXPECT_EQ(shell_->error_level(), before);
}

TEST_F(RedirectionTest, InputFromAFileReachesTheProgram) {
  WriteScript("readone", "read line; echo \"got $line\"");
  WriteFile("QUIL.DAT", "answer\r\n");
  Run("readone < QUIL.DAT");
  // The script's `read` strips only the line feed; the carriage return stays in the variable and
  // is echoed back.
  EXPECT_EQ(out(), "got answer\r\n");
  // A new sink, so that the next check sees only the second run.
  out_ = StringOutputSink();
  Run("readone < nul");
  EXPECT_EQ(out(), "got \n");
}

TEST_F(RedirectionTest, InputFileLinesEndAtLineFeedsAndCtrlZ) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string long_line(5000, 'y');  // longer than one read of the file
  // The literal after \x1a is split because a hex escape would take the "a" of "after" as another
  // digit. Bytes behind Ctrl-Z yield no line, while an empty line counts as one.
  for (const Case& c :
       {Case{"", {}}, Case{"one\r\ntwo\nlast", {"one", "two", "last"}},
        Case{"a\r\n\x1a"
             "after\r\n",
             {"a"}},
        Case{"\r\n\n", {"", ""}}, Case{long_line + "\r\nn\r\n", {long_line, "n"}}}) {
    WriteFile("IN.TXT", c.bytes);
    std::unique_ptr<FileInputSource> in = FileInputSource::Open(root_ / "IN.TXT");
    ASSERT_TRUE(in);
    std::vector<std::string> lines;
    while (std::optional<std::string> line = in->ReadLine()) lines.push_back(*line);
    EXPECT_EQ(lines, c.lines) << c.bytes.substr(0, 20);
    // Reading on after the end must keep giving nothing.
    EXPECT_FALSE(in->ReadLine());
  }
  EXPECT_FALSE(FileInputSource::Open(root_ / "MISSING.TXT"));
}

TEST_F(RedirectionTest, UnknownWordLeavesErrorLevel) {
  WriteScript("exitwith", "exit $1");
  EXPECT_EQ(Run("exitwith 3"), 3);
  EXPECT_EQ(Run("NOSUCHPROGRAM a b > nul"), 3);
  EXPECT_EQ(err(), "Bad command or file name\r\n");
}

TEST_F(RedirectionTest, HostProgramsAreFoundWithoutCaseAndWriteToOut) {
  WriteScript("sayhi", "echo \"hi $*\"");
  EXPECT_EQ(Run("SAYHI one two"), 0);
  // No file sayhi.exe exists, so the extension has to be dropped to find the script.
  EXPECT_EQ(Run("SayHi.EXE three"), 0);
  EXPECT_EQ(out(), "hi one two\nhi three\n");
}

TEST_F(RedirectionTest, PipeFeedsTheNextCommand) {
  WriteScript("upper", "tr a-z A-Z");
  Run("ECHO piped text | upper > RESULT.TXT");
  EXPECT_EQ(ReadFile("RESULT.TXT").value_or(""), "PIPED TEXT\r\n");
}

TEST_F(RedirectionTest, OutputIntoAMissingDirectoryIsRefused) {
  Run("ECHO x > C:\\NODIR\\OUT.TXT");
  EXPECT_EQ(err(), "File creation error - C:\\NODIR\\OUT.TXT\r\n");
  EXPECT_EQ(out(), "");
}

TEST_F(RedirectionTest, ReadOnlyFilesAndPipesAreNotWrittenTo) {
  WriteFile("KEEP.TXT", "keep");
  // Leaves no write permission, which must stop both overwriting and appending.
  std::filesystem::permissions(root_ / "KEEP.TXT", std::filesystem::perms::owner_read);
  ASSERT_EQ(::mkfifo((root_ / "FIFO").c_str(), 0600), 0);
  Run("ECHO x > KEEP.TXT");
  Run("ECHO x >> KEEP.TXT");
  Run("ECHO x > FIFO");  // would wait for a reader for ever
  EXPECT_EQ(ReadFile("KEEP.TXT").value_or(""), "keep");
  // Appending is refused with the same "creation" message as overwriting.
  EXPECT_EQ(err(),
            "File creation error - KEEP.TXT (access denied)\r\n"
            "File creation error - KEEP.TXT (access denied)\r\n"
            "File creation error - FIFO (not a regular file)\r\n");
}

}  // namespace
}  // namespace quillar
