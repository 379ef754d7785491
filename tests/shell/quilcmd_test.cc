// The program's own command lines, run through the built quilcmd as COMSPEC would run them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "shell/shell_fixture.h"

namespace quillar {
namespace {

// Each call starts a separate quilcmd process, so state passes from one call to the next only
// through files in the scratch directory. The child inherits the PATH that SetUp changed, which is
// how a batch or a line finds scripts made with WriteScript.
class QuilcmdTest : public ShellFixture {
 protected:
  // A status of -1 means that the process did not exit normally; an exit status itself is 0 to
  // 255.
  struct Result {
    int status = -1;
    std::string out;
    std::string err;
  };

  // Runs quilcmd in the scratch directory, which is also drive C:. `args` are passed to the
  // host shell inside single quotes; `input` becomes its standard input.
  Result Quilcmd(const std::vector<std::string>& args, const std::string& input = "") {
    // The stream files lie beside the scratch directory, not in it, so a DIR or a wildcard under
    // test does not meet them. For a root /tmp/shelltest-AbC123 this writes
    // /tmp/shelltest-AbC123.in.
    WriteFile("../" + root_.filename().string() + ".in", input);
    std::string base = root_.string();
    std::string command =
        "cd '" + base + "' && QUILLAR_DRIVE_C='" + base + "' '" + std::string(QUILCMD_BINARY) + "'";
    // Quoting keeps backslashes, `>` and `<` from the host shell, so quilcmd itself has to
    // interpret them. An argument must hold no single quote, which would end the quoting early.
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " < '" + base + ".in' > '" + base + ".out' 2> '" + base + ".err'";
    int raw = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile("../" + root_.filename().string() + ".out").value_or("");
    result.err = ReadFile("../" + root_.filename().string() + ".err").value_or("");
    // TearDown removes only root_, so these siblings have to go here.
    for (const char* ext : {".in", ".out", ".err"}) std::filesystem::remove(base + ext);
    return result;
  }
  Result Line(const std::string& line) { return Quilcmd({"/C", line}); }
};

// The steps build on each other and must keep their order: the listing made first is deleted last,
// and the second batch moves the archive that the later MOVE no longer finds.
TEST_F(QuilcmdTest, TheProgramsCommandLines) {
  WriteScript("exitwith", "exit $1");
  WriteFile("ZIPS/GOOD.ZIP", "good");
  WriteFile("ZIPS/BROKEN.ZIP", "broken");
  WriteFile("ZIPS/NODESC.ARJ", "nodesc");
  MakeDirectory("BAD");
  MakeDirectory("NODESC");
  MakeDirectory("COPIES");

  EXPECT_EQ(Line("DIR C:\\ZIPS /ON > !!!!!!!!.TMP").status, 0);
  std::string listing = ReadFile("!!!!!!!!.TMP").value_or("");
  // The name is padded to eight columns, and 4 is the length of "good". The leading line end
  // proves that the entry starts its own line.
  EXPECT_NE(listing.find("\r\nGOOD     ZIP             4  "), std::string::npos) << listing;

  // The test batch, with a script standing in for the archiver's exit status.
  WriteFile("@@@@@@@@.BAT",
            "@Echo OFF\r\nexitwith 0 > nul\r\n"
            "IF ERRORLEVEL==1 MOVE C:\\ZIPS\\GOOD.ZIP C:\\BAD > nul\r\n");
  Result good = Line("@@@@@@@@.BAT");
  EXPECT_EQ(good.out + good.err, "");
  EXPECT_TRUE(Exists("ZIPS/GOOD.ZIP"));
  WriteFile("@@@@@@@@.BAT",
            "@Echo OFF\r\nexitwith 1 > nul\r\n"
            "IF ERRORLEVEL==1 MOVE C:\\ZIPS\\BROKEN.ZIP C:\\BAD > nul\r\n");
  // Script status 1 makes the IF true, where status 0 above left the archive in place.
  Line("@@@@@@@@.BAT");
  EXPECT_TRUE(Exists("BAD/BROKEN.ZIP"));

  // The program's own move after the batch moved it: nothing left to move.
  Result again = Line("MOVE C:\\ZIPS\\BROKEN.ZIP C:\\BAD < nul");
  // This message is expected on standard output, unlike "Bad command or file name", which another
  // test finds on standard error.
  EXPECT_EQ(again.out, "File not found - C:\\ZIPS\\BROKEN.ZIP\r\n");
  EXPECT_EQ(Line("MOVE C:\\ZIPS\\NODESC.ARJ C:\\NODESC > nul").out, "");
  EXPECT_TRUE(Exists("NODESC/NODESC.ARJ"));
  // Only input is redirected here, so the confirmation shows; the MOVE above sends its own to nul.
  EXPECT_EQ(Line("COPY C:\\ZIPS\\GOOD.ZIP C:\\COPIES < nul").out, "        1 file(s) copied\r\n");
  EXPECT_TRUE(Exists("COPIES/GOOD.ZIP"));

  WriteFile("FILE_ID.DIZ", "d");
  EXPECT_EQ(Line("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul").err, "");
  EXPECT_FALSE(Exists("FILE_ID.DIZ"));
  EXPECT_EQ(Line("If Exist !!!!!!!!.TMP Del !!!!!!!!.TMP > nul").err, "");
  EXPECT_EQ(Line("If Exist @@@@@@@@.BAT Del @@@@@@@@.BAT > nul:").err, "");
  EXPECT_FALSE(Exists("!!!!!!!!.TMP"));
  EXPECT_FALSE(Exists("@@@@@@@@.BAT"));
}

// The test batch byte for byte and the extraction lines, with real archives.
TEST_F(QuilcmdTest, ArchiverLinesAndTheTestBatch) {
  WriteFile("ZIPS/FILE_ID.DIZ", "A fine program\r\n");
  WriteFile("ZIPS/DATA.TXT", std::string(4000, 'd'));
  std::string zips = (root_ / "ZIPS").string();
  // The host's zip and arj must be on PATH. The originals are removed so that the extraction
  // checks below cannot be met by leftovers.
  ASSERT_EQ(std::system(("cd '" + zips + "' && zip -q GOOD.ZIP FILE_ID.DIZ DATA.TXT && " +
                         "arj a -y GOOD.ARJ FILE_ID.DIZ DATA.TXT > /dev/null && " +
                         "rm FILE_ID.DIZ DATA.TXT")
                            .c_str()),
            0);
  std::string damaged = ReadFile("ZIPS/GOOD.ZIP").value_or("");
  // Guards the fixed indexes below, since an unreadable archive would give an empty string.
  ASSERT_GT(damaged.size(), 200u);
  // XOR with a nonzero value changes each of the 40 bytes while the length stays the same.
  for (std::size_t i = 80; i < 120; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  WriteFile("ZIPS/DAMAGED.ZIP", damaged);
  // Input for the PKUNZIP line below; a command whose input file is missing does not run.
  WriteFile("QUIL.DAT", "y\r\n");
  MakeDirectory("BAD");

  struct Case {
    const char* name;
    const char* test;
    // Whether the batch is expected to find a nonzero ERRORLEVEL and move the archive to BAD.
    bool moved;
  };
  for (const Case& c : {Case{"GOOD.ZIP", "PKUNZIP -t ", false}, Case{"GOOD.ARJ", "ARJ t ", false},
                        Case{"DAMAGED.ZIP", "PKUNZIP -t ", true}}) {
    std::string full_path = std::string("C:\\ZIPS\\") + c.name;
    WriteFile("@@@@@@@@.BAT", "@Echo OFF\r\n" + std::string(c.test) + full_path +
                                  " > nul\r\nIF ERRORLEVEL==1 MOVE " + full_path +
                                  " C:\\BAD > nul\r\n");
    Result result = Line("@@@@@@@@.BAT");
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(Exists(std::string("BAD/") + c.name), c.moved) << c.name << result.err;
  }

  EXPECT_EQ(Line("PKUNZIP C:\\ZIPS\\GOOD.ZIP FILE_ID.DIZ > nul < QUIL.DAT").out, "");
  EXPECT_EQ(ReadFile("FILE_ID.DIZ").value_or("(missing)"), "A fine program\r\n");
  // Clears the PKUNZIP result so that the next check can only pass on a file that ARJ extracted.
  Line("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul");
  EXPECT_EQ(Line("ARJ x C:\\ZIPS\\GOOD.ARJ FILE_ID.DIZ > nul").out, "");
  EXPECT_EQ(ReadFile("FILE_ID.DIZ").value_or("(missing)"), "A fine program\r\n");
  // Both archives also hold DATA.TXT, so its absence shows that only the named member was
  // extracted.
  EXPECT_FALSE(Exists("DATA.TXT"));
}

TEST_F(QuilcmdTest, ExitStatusIsErrorLevelAndTheLineIsTheRestOfTheArguments) {
  WriteScript("exitwith", "exit $1");
  EXPECT_EQ(Line("exitwith 4").status, 4);
  // The words after /C arrive as separate arguments and must be joined into one line again.
  EXPECT_EQ(Quilcmd({"/C", "exitwith", "5"}).status, 5);
  Result unknown = Line("NOSUCH");
  // No program has set ERRORLEVEL in this new process, and an unknown word leaves it alone, so it
  // is still 0.
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.err, "Bad command or file name\r\n");
}

TEST_F(QuilcmdTest, ReadsLinesFromStandardInputUntilExit) {
  // The input mixes CR LF and bare LF line ends, and both must end a command.
  Result result = Quilcmd({}, "ECHO one\r\nMD ZIPS2\nCD ZIPS2\nCD\nEXIT\nECHO never\n");
  EXPECT_EQ(result.out, "one\r\nC:\\ZIPS2\r\n");  // no prompt: standard input is no terminal
  EXPECT_EQ(result.status, 0);
  result = Quilcmd({}, "ECHO last");  // end of input ends it too
  EXPECT_EQ(result.out, "last\r\n");
}

}  // namespace
}  // namespace quillar
