// The program as a user runs it: its arguments, its files, its exit status.

#include <gtest/gtest.h>

#include <string>

#include "support/quillar_run.h"

namespace quillar::testing {
namespace {

const std::string kRecord =
    "UTIL.ZIP          377  05-31-94  DiskSweep 2.1\r\n"
    "                               | \r\n";

// Runs the program inside the scratch directory, where its default FILE.LST, relative paths and
// .quillar are looked up. Each test thus sees just the files it wrote.
RunResult Export(const Scratch& dir, std::vector<std::string> args, std::string stdin_bytes = "",
                 std::map<std::string, std::optional<std::string>> env = {}) {
  RunOptions options;
  options.args = std::move(args);
  options.cwd = dir.path();
  options.stdin_bytes = std::move(stdin_bytes);
  options.env = std::move(env);
  return RunProgram(QUILEXPORT_BINARY, options);
}

TEST(Quilexport, AListingThatCannotBeReadGivesAMessageAndNothingElse) {
  Scratch dir;
  dir.MakeDirectory("DIR.LST");
  struct Case {
    std::vector<std::string> args;
    // The first case names no listing and so falls back to FILE.LST, which is not there; the
    // second names a directory.
    std::string message;
  } cases[] = {
      {{}, "quilexport: cannot read FILE.LST: no such file or directory\n"},
      {{"--format", "html", "DIR.LST"}, "quilexport: cannot read DIR.LST: is a directory\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Export(dir, c.args);
    EXPECT_EQ(result.status, 1);
    // An HTML page opens with fixed text before any record, so empty output shows that the listing
    // is opened before the page is begun.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
  }
}

TEST(Quilexport, EveryByteADescriptionHoldsGoesThroughEachFormat) {
  // Bytes 32 to 255, forty to a line, as continuation lines of one record; then records with
  // a placeholder and with no description at all. The check reads the file on its own and
  // compares every format with it.
  std::string listing = "ALL.ZIP             1  01-01-80  first line\r\n";
  // 224 bytes make six lines: five of forty and a last one of 24, from 232 to 255.
  for (int from = 32; from < 256; from += 40) {
    std::string line;
    // The counter is an int, so it can reach 256 and end the loop; an unsigned char would wrap to
    // 0 after 255.
    for (int byte = from; byte < std::min(from + 40, 256); ++byte) line += static_cast<char>(byte);
    listing += std::string(31, ' ') + "| " + line + "\r\n";
  }
  listing += std::string(31, ' ') + "| \r\n";
  listing += "NONE.ARJ           22  12-31-79  == No Description Found ==\r\n" +
             std::string(31, ' ') + "| \r\n";
  // The two blanks after the date are kept: they fill columns 32 and 33, and without them the line
  // would not count as the start of a record.
  listing += "EMPTY.ZIP         333  02-29-00  \r\n" + std::string(31, ' ') + "| \r\n";
  Scratch dir;
  dir.Write("FILE.LST", listing);
  CheckListingExports(dir.path());
}

TEST(Quilexport, AnExportThatCannotBeWrittenEndsWithStatusOne) {
  Scratch dir;
  dir.Write("FILE.LST", kRecord);
  RunOptions options;
  // The shell is there for the redirection to /dev/full, a device on which writes fail for lack of
  // space. With exec the program takes the shell's place, so the status is its own.
  options.args = {"-c", std::string("exec ") + QUILEXPORT_BINARY + " --format json >/dev/full"};
  options.cwd = dir.path();
  const RunResult result = RunProgram("/bin/sh", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "quilexport: cannot write the export: no space left on device\n");
}

TEST(Quilexport, ReadsStandardInputAndNamesItInReports) {
  Scratch dir;
  const RunResult result = Export(dir, {"--format", "jsonl", "-"}, kRecord + "junk\r\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "{\"name\":\"UTIL.ZIP\",\"size\":377,\"date\":\"1994-05-31\",\"description\":"
            "[\"DiskSweep 2.1\"],\"placeholder\":false}\n");
  EXPECT_EQ(result.err, "quilexport: standard input line 3: a line that is no part of a record\n");
}

// Status 2 is kept apart from 1, which stands for trouble with the listing, the directory or the
// output.
TEST(Quilexport, CommandLinesItDoesNotUnderstandEndWithStatusTwo) {
  Scratch dir;
  dir.Write("FILE.LST", kRecord);
  // In turn: an unknown format, an option without its value, an unknown option, and two listings.
  // FILE.LST is readable, so the first three cannot fail for want of a listing; the last names two
  // files that do not exist and still ends with 2, not 1.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--format", "xml"}, {"--format"}, {"--colour"}, {"A.LST", "B.LST"}}) {
    const RunResult result = Export(dir, args);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("quilexport: ")) << result.err;
  }
}

TEST(Quilexport, DirFindsEachNameThroughTheDosViewAndLinksItFromThePage) {
  Scratch dir;
  dir.Write("FILE.LST", kRecord +
                            "GAME.ARJ           10  01-01-96  Game\r\n"
                            "                               | \r\n"
                            "GONE.ZIP           10  01-01-96  Moved away\r\n"
                            "                               | \r\n");
  // On the host the names differ from the listing in case, and the folder has a blank in its name,
  // so both are reached only through the DOS view of the drive that QUILLAR_DRIVE_E maps to srv.
  dir.Write("srv/Up Loads/util.zip", "x");
  dir.Write("srv/Up Loads/Game.arj", "x");
  const RunResult page = Export(dir, {"--format", "html", "--dir", "e:\\upload~1"}, "",
                                {{"QUILLAR_DRIVE_E", (dir / "srv").string()}});
  EXPECT_EQ(page.status, 1) << page.err;  // the upload folder has no DOS name of its own
  EXPECT_EQ(page.err, "quilexport: no directory e:\\upload~1\n");

  // The alias the DOS view gives "Up Loads", as DIR shows it.
  RunOptions dir_command;
  // The alias is asked for and not written out, so the test does not depend on how it is formed.
  // "Up Loads" is the one entry in srv, so the first line of the bare listing is its name.
  dir_command.args = {"/C", "DIR /B E:\\"};
  dir_command.env = {{"QUILLAR_DRIVE_E", (dir / "srv").string()}};
  const std::string alias = RunProgram(QUILCMD_BINARY, dir_command).out;
  ASSERT_FALSE(alias.empty());
  // DIR ends its lines in CR LF; cutting at the carriage return leaves the bare alias.
  const std::string scan_dir = "E:\\" + alias.substr(0, alias.find('\r'));

  const RunResult linked = Export(dir, {"--format", "html", "--dir", scan_dir}, "",
                                  {{"QUILLAR_DRIVE_E", (dir / "srv").string()}});
  // GONE.ZIP is missing from the folder, but that is a warning, so the status stays 0, unlike the
  // directory that was not found above.
  EXPECT_EQ(linked.status, 0) << linked.err;
  // The link is relative to the working directory and uses the host's spelling, while the visible
  // text keeps the name from the listing.
  EXPECT_NE(linked.out.find("<a href=\"srv/Up%20Loads/util.zip\">UTIL.ZIP</a>"), std::string::npos)
      << linked.out;
  EXPECT_NE(linked.out.find("<a href=\"srv/Up%20Loads/Game.arj\">GAME.ARJ</a>"), std::string::npos);
  EXPECT_NE(linked.out.find("<td class=\"name\">GONE.ZIP</td>"), std::string::npos);
  EXPECT_EQ(linked.err,
            "quilexport: warning: FILE.LST line 5: no file GONE.ZIP in " + scan_dir + "\n");

  const RunResult json =
      Export(dir, {"--format", "jsonl", "--dir", "srv/" + alias.substr(0, alias.find('\r'))});
  // Here --dir is a relative path with a forward slash and no drive is set, and the alias is still
  // resolved to the real folder.
  EXPECT_NE(json.out.find("\"host_name\":\"Game.arj\"}"), std::string::npos) << json.err;
}

TEST(Quilexport, Sha256ComesFromTheIdentityLinesOfTheWorkingDirectory) {
  Scratch dir;
  const std::string hex(64, 'a');
  dir.Write("FILE.LST", kRecord);
  // No option names this file: the program finds it by its place under the working directory.
  dir.Write(".quillar/listed-archives", "1 2 3 4 UTIL.ZIP sha256=" + hex + "\n");
  const RunResult result = Export(dir, {"--format", "csv"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "name,size,date,description,placeholder,sha256\r\n"
            "UTIL.ZIP,377,1994-05-31,\"DiskSweep 2.1\",false," +
                hex + "\r\n");
}

}  // namespace
}  // namespace quillar::testing
