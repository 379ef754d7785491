// The program from start to end: banner, usage, configuration and the fatal stages.
#include <gtest/gtest.h>

#include "support/quillar_run.h"

namespace quillar::testing {
namespace {

// It ends on a blank line without a reset, so each expected console in these tests can go straight
// on with the colour that follows the banner.
std::string Banner() {
  return "\n" + Colour(15, 0) + "QUILLAR Version 1.13\n" + Colour(7, 0) +
         "Keeps the description listing FILE.LST of a directory of ZIP and ARJ archives\n" +
         Colour(8, 0) + "Free software under the MIT licence\n\n";
}

// The reset is part of the ending, so this fits only where the message is the last thing on the
// console. A test whose output goes on after the message has to spell it out.
std::string Fatal(const std::string& message) {
  return Colour(12, 0) + "\n" + message + "\n" + kReset;
}

// SetUp leaves QUIL.CFG out on purpose: a test that should get past the configuration writes it
// before calling Run, and one about the earlier stages doesn't. GoogleTest builds a new fixture
// for each test, so no FILE.LST or working file carries over.
class SpineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.MakeDirectory("ZIPS");
    scratch.Write("QUIL.DAT", "Y\r\n");
  }
  RunResult Run(std::vector<std::string> args = {"ZIPS"},
                std::map<std::string, std::optional<std::string>> env = {}) {
    return RunQuillar(scratch.path(), std::move(args), std::move(env));
  }
  void ExpectWorkingFilesGone() {
    EXPECT_FALSE(scratch.Exists("!!!!!!!!.TMP"));
    EXPECT_FALSE(scratch.Exists("@@@@@@@@.BAT"));
  }
  Scratch scratch;
};

// An argument of blanks alone counts as no argument. No QUIL.CFG exists here, yet the status is 0,
// so the usage text has to come before the configuration is read.
TEST_F(SpineTest, NoArgumentShowsTheUsageText) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"   "}}) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Banner() + Colour(12, 0) + "\n" + Colour(15, 0) +
                         "    Usage: QUILLAR <path>\n\n"
                         "    <path>    = Path of zips to scan     == ie> E:\\ZIPS ==\n\n" +
                         kReset);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(SpineTest, ConfigurationThatCannotBeUsedEndsTheRun) {
  struct Case {
    const char* name;
    std::optional<std::string> config;
    const char* message;
  };
  const QuilConfig good;
  std::string eight = good.Text();
  // Cuts the text just before its last COPY line, which leaves eight complete lines of the nine.
  // This relies on the default settings ending in COPY; without that line rfind gives npos and
  // resize throws.
  eight.resize(eight.rfind("COPY\r\n"));
  QuilConfig negative;
  // A number out of range is fatal, unlike a word such as "ten", which is read as 0 with a
  // warning.
  negative.MAXDIZ = "-1";
  QuilConfig huge;
  huge.MAXDIZ = "1E40";
  const Case cases[] = {
      {"missing", std::nullopt, "Error reading QUIL.CFG..."},
      {"eight lines", eight, "Error reading QUIL.CFG..."},
      {"line feeds only", "Y\nN\nBAD\nNODESC\nN\nON\n10\nN\nCOPY\n", "Error reading QUIL.CFG..."},
      {"MAXDIZ -1", negative.Text(), "Config file contains invalid MAXDIZ value..."},
      {"MAXDIZ 1E40", huge.Text(), "Config file contains invalid MAXDIZ value..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own directory, or "missing" could find a QUIL.CFG and the checks for
    // absent files could see another case's output.
    Scratch dir;
    dir.MakeDirectory("ZIPS");
    if (c.config) dir.Write("QUIL.CFG", *c.config);
    const RunResult r = RunQuillar(dir.path(), {"ZIPS"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner() + "\n" + Colour(14, 0) + "Reading QUIL.CFG\n" + Fatal(c.message));
    EXPECT_FALSE(dir.Exists("FILE.LST"));
    EXPECT_FALSE(dir.Exists("!!!!!!!!.TMP"));
  }
}

TEST_F(SpineTest, EmptyDirectoryGivesAnEmptyListing) {
  scratch.Write("QUIL.CFG", QuilConfig{}.Text());
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Banner() + "\n" + Colour(14, 0) + "Reading QUIL.CFG\n\n" + Colour(11, 0) +
                       "Creating/appending to FILE.LST\n\n" + kReset);
  EXPECT_EQ(scratch.Read("FILE.LST"), "");
  ExpectWorkingFilesGone();
}

// The directory listing is made before FILE.LST is opened, so this fatal end has a working file to
// clean up, and the old record must survive it.
TEST_F(SpineTest, ReadOnlyListingFileEndsTheRun) {
  scratch.Write("QUIL.CFG", QuilConfig{}.Text());
  scratch.Write("FILE.LST", "old record\r\n");
  scratch.MakeReadOnly("FILE.LST");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Banner() + "\n" + Colour(14, 0) + "Reading QUIL.CFG\n\n" + Colour(11, 0) +
                       "Creating/appending to FILE.LST\n" +
                       Fatal("Error creating/appending to file listing..."));
  EXPECT_EQ(scratch.Read("FILE.LST"), "old record\r\n");
  ExpectWorkingFilesGone();
}

TEST_F(SpineTest, InterpreterThatCannotStartEndsTheRunOnce) {
  scratch.Write("QUIL.CFG", QuilConfig{}.Text());
  const RunResult r = Run({"ZIPS"}, {{"COMSPEC", (scratch / "no-such-interpreter").string()}});
  EXPECT_EQ(r.status, 1);
  // Written out instead of calling Fatal, because the message comes twice and no reset stands
  // between the two.
  const std::string message = Colour(12, 0) + "\nError creating temp directory listing...\n";
  // The message and the clean-up alternate once; the repetition's recovery gets as far as
  // its line end, then the failure is reported on standard error.
  EXPECT_EQ(r.out, Banner() + "\n" + Colour(14, 0) + "Reading QUIL.CFG\n\n" + message + message +
                       Colour(12, 0) + "\n" + kReset);
  // Each command line that could not be started is named once: the listing command, then
  // the clean-up's first line, which failed again.
  const std::string reports = FailureReports(r.err);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 2) << r.err;
  EXPECT_NE(reports.find("no-such-interpreter for: DIR ZIPS /ON > !!!!!!!!.TMP\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(reports.find("no-such-interpreter for: If Exist !!!!!!!!.TMP Del"), std::string::npos)
      << r.err;
}

TEST_F(SpineTest, ListingCommandTooLongEndsTheRun) {
  QuilConfig config;
  // With the usual ON the command is DIR ZIPS /ON > !!!!!!!!.TMP, 27 characters; 110 letters in
  // place of those two make it 135. Here the message comes once, without the repetition seen when
  // the interpreter cannot start.
  config.DIRSWITCH = std::string(110, 'O');
  scratch.Write("QUIL.CFG", config.Text());
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Banner() + "\n" + Colour(14, 0) + "Reading QUIL.CFG\n\n" +
                       Fatal("Error creating temp directory listing..."));
}

TEST_F(SpineTest, QuilcmdAsComspecRunsTheSameLines) {
  scratch.Write("QUIL.CFG", QuilConfig{}.Text());
  const RunResult r = Run({"ZIPS"}, {{"COMSPEC", QUILCMD_BINARY}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch.Read("FILE.LST"), "");
  ExpectWorkingFilesGone();
}

}  // namespace
}  // namespace quillar::testing
