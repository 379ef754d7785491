/*
 * Runs batch files and single command lines through the fixture's shell and checks its output, its
 * error text and the files left behind. WriteFile and WriteScript put the batch files and host
 * scripts in place, Run executes one line, and out() and err() collect text over all the runs of a
 * test. The tests cover lookup of batch files, echoing, IF, GOTO, CALL and FOR, and then the
 * limits that stop a batch or host program that would not end.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "shell/shell_fixture.h"

namespace quillar {
namespace {

using BatchTest = ShellFixture;

// The test batch exactly as the program writes it, with a host script standing in for the
// archiver so that its exit status can be chosen.
std::string TestBatch(const std::string& test_line) {
  return "@Echo OFF\r\n" + test_line + " > nul\r\n" +
         "IF ERRORLEVEL==1 MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD > nul\r\n";
}

TEST_F(BatchTest, ErrorLevelDecidesTheMove) {
  WriteScript("exitwith", "echo noise; exit $1");
  MakeDirectory("BAD");
  struct Case {
    int status;
    bool moved;
  };
  // ERRORLEVEL==1 means a status of 1 or more, not exactly 1, so 7 moves the archive as well.
  for (Case c : {Case{0, false}, Case{1, true}, Case{7, true}}) {
    WriteFile("ZIPS/GAME.ZIP", "zip");
    // The archive moved by an earlier case would otherwise still be there and make Exists true for
    // this one.
    std::filesystem::remove(root_ / "BAD/GAME.ZIP");
    WriteFile("@@@@@@@@.BAT", TestBatch("exitwith " + std::to_string(c.status)));
    Run("@@@@@@@@.BAT");
    EXPECT_EQ(Exists("BAD/GAME.ZIP"), c.moved) << c.status;
    EXPECT_EQ(Exists("ZIPS/GAME.ZIP"), !c.moved) << c.status;
  }
  EXPECT_EQ(out(), "");
  EXPECT_EQ(err(), "");
}

TEST_F(BatchTest, ABareNameFindsTheBatchFile) {
  WriteFile("hello.bat", "@echo off\r\necho from %0 with %1\r\n");
  Run("HELLO world");
  Run("hello.bat again");
  // %0 is the name as typed, in its own case and with the extension only if it was given.
  EXPECT_EQ(out(), "from HELLO with world\r\nfrom hello.bat with again\r\n");
}

TEST_F(BatchTest, BatchOnPath) {
  WriteFile("bin/tool.bat", "@ECHO tool ran\r\n");
  Run("TOOL");
  EXPECT_EQ(out(), "tool ran\r\n");
}

TEST_F(BatchTest, EchoOnShowsEachLineWithThePrompt) {
  WriteFile("SHOW.BAT", "echo one\r\n@echo two\r\nrem note\r\n:label\r\n");
  Run("SHOW");
  // With echo on, each shown line follows an empty line and the prompt. The @ line and the label
  // are not shown.
  EXPECT_EQ(out(), "\r\nC:\\>echo one\r\none\r\ntwo\r\n\r\nC:\\>rem note\r\n");
}

TEST_F(BatchTest, IfForms) {
  WriteScript("exitwith", "exit $1");
  WriteFile("A.ZIP", "a");
  // exitwith leaves the status 2, so the test for 3 fails, the one for 2 holds and NOT 1 fails.
  // C:\NUL exists because its directory does.
  WriteFile("IFS.BAT",
            "@echo off\r\n"
            "exitwith 2\r\n"
            "IF ERRORLEVEL 3 echo three\r\n"
            "IF ERRORLEVEL==2 echo two\r\n"
            "IF NOT ERRORLEVEL 1 echo zero\r\n"
            "IF EXIST *.ZIP echo zip\r\n"
            "IF NOT EXIST *.ARJ echo noarj\r\n"
            "IF EXIST C:\\NUL echo dir\r\n"
            "IF %1==yes echo said-yes\r\n"
            "IF NOT %1==YES echo case-counts\r\n");
  Run("IFS yes");
  EXPECT_EQ(out(), "two\r\nzip\r\nnoarj\r\ndir\r\nsaid-yes\r\ncase-counts\r\n");
}

TEST_F(BatchTest, GotoShiftCallAndVariables) {
  WriteFile("SUB.BAT", "@echo sub %1\r\n");
  // GOTO finds SKIP without regard to case, and SHIFT moves b into %1. CALL comes back to the next
  // line; a batch started without it takes over, so not-back is never printed.
  WriteFile("MAIN.BAT",
            "@echo off\r\n"
            "SET WHERE=C:\\BAD\r\n"
            "goto skip\r\n"
            "echo never\r\n"
            ":SKIP\r\n"
            "echo %WHERE% %1\r\n"
            "shift\r\n"
            "echo %1\r\n"
            "call sub x\r\n"
            "echo back\r\n"
            "sub y\r\n"
            "echo not-back\r\n");
  Run("MAIN a b");
  EXPECT_EQ(out(), "C:\\BAD a\r\nb\r\nsub x\r\nback\r\nsub y\r\n");
}

TEST_F(BatchTest, ForRunsACommandPerFile) {
  WriteFile("A.ZIP", "a");
  WriteFile("b.zip", "b");
  WriteFile("SUB/X.TXT", "x");
  // A batch file doubles the percent sign of the FOR variable, the command line below does not. A
  // word without wildcards, such as plain, passes through though no such file exists.
  WriteFile("LOOP.BAT", "@echo off\r\nfor %%f in (*.ZIP C:\\SUB\\*.TXT,plain) do echo [%%f]\r\n");
  Run("LOOP");
  EXPECT_EQ(out(), "[A.ZIP]\r\n[B.ZIP]\r\n[C:\\SUB\\X.TXT]\r\n[plain]\r\n");
  out_ = StringOutputSink();
  Run("FOR %X IN (1 2) DO ECHO %X");
  EXPECT_EQ(out(), "1\r\n2\r\n");
  Run("FOR %X IN 1 2 DO ECHO %X");
  EXPECT_EQ(err(), "Syntax error\r\n");
}

TEST_F(BatchTest, ABatchThatNeverEndsIsStopped) {
  WriteFile("LOOP.BAT", "@echo off\r\n:again\r\ngoto again\r\n");
  shell_->set_batch_line_limit(500);
  EXPECT_EQ(Run("LOOP"), 1);
  EXPECT_NE(err().find("Batch file stopped after 500 lines"), std::string::npos) << err();
  // The next line runs normally.
  Run("ECHO after");
  EXPECT_EQ(out(), "after\r\n");
}

TEST_F(BatchTest, BatchFilesThatRunThemselvesAreStoppedToo) {
  shell_->set_batch_line_limit(300);
  WriteFile("SELF.BAT", "@SELF\r\n");
  EXPECT_EQ(Run("SELF"), 1);
  // SELF replaces itself without nesting and runs into the line limit, while each CALL goes one
  // level deeper and meets the depth limit.
  WriteFile("DEEP.BAT", "@CALL DEEP\r\n");
  EXPECT_EQ(Run("DEEP"), 1);
  EXPECT_NE(err().find("Batch file stopped after 300 lines"), std::string::npos) << err();
  EXPECT_NE(err().find("Batch files called too deeply - DEEP"), std::string::npos) << err();
}

TEST_F(BatchTest, MissingLabelEndsTheBatch) {
  WriteFile("BAD.BAT", "@goto nowhere\r\n@echo never\r\n");
  Run("BAD");
  EXPECT_EQ(err(), "Label not found\r\n");
  EXPECT_EQ(out(), "");
}

TEST_F(BatchTest, PercentSignsOnTheCommandLineStayAsTheyAre) {
  Run("ECHO 100% %PATH%");
  EXPECT_EQ(out(), "100% %PATH%\r\n");
}

TEST_F(BatchTest, ExitStopsTheBatch) {
  WriteFile("E.BAT", "@echo one\r\n@exit\r\n@echo two\r\n");
  Run("E");
  EXPECT_EQ(out(), "one\r\n");
  EXPECT_TRUE(shell_->exited());
}

TEST_F(BatchTest, HostProgramIsStoppedAtTheTimeLimit) {
  WriteScript("sleepy", "sleep 30");
  ::setenv("QUILLAR_COMMAND_TIMEOUT", "1", 1);
  // The settings are read while the variable is set and handed to a shell of its own, since the
  // fixture's shell was built without it.
  const Settings settings = SettingsNow();
  ::unsetenv("QUILLAR_COMMAND_TIMEOUT");
  Shell shell(*fs_, root_, out_, err_, settings);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(shell.RunLine("SLEEPY"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(err(), "Stopped after 1 seconds - SLEEPY\r\n");
}

}  // namespace
}  // namespace quillar
