// What the program says on standard error about a mistyped setup, and the host options that
// the DOS rules never see. Neither changes the console, FILE.LST or the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "listing_fixture.h"

namespace quillar::testing {
namespace {

namespace fs = std::filesystem;

// Runs the program on a scratch collection with a wrong or incomplete setup and compares its
// standard error, console, exit status and FILE.LST with what is expected. Most tests write
// QUIL.CFG from the fixture's config, start the program and pass its standard error to the helper
// here, which keeps the lines starting with "quillar: warning: " in the order they came. The
// scratch directory and config are shared by the runs of one test, so tests that compare listings
// remove FILE.LST between runs; otherwise an earlier run's entries could pass for those of the run
// under test.
std::vector<std::string> Warnings(const std::string& err) {
  std::vector<std::string> warnings;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("quillar: warning: ")) warnings.push_back(line);
  }
  return warnings;
}

using SetupWarningsTest = ListingRunTest;

TEST_F(SetupWarningsTest, HostOptionsPrintAndTouchNothing) {
  config.DUPCHECK = "Y";
  scratch.Write("QUIL.CFG", config.Text());
  // Taken after QUIL.CFG is written, so that file is in both sets. Only names are compared: a file
  // added or removed shows here, a changed content does not.
  const std::set<std::string> before = Names(scratch.path());
  struct Case {
    const char* arg;
    const char* starts;
  };
  // The expected text is matched as a prefix, so "quillar 1." accepts every 1.x version.
  for (const Case& c : {Case{"--help", "Usage: quillar DIRECTORY\n"}, Case{"-h", "Usage: quillar"},
                        Case{"/?", "Usage: quillar"}, Case{"--version", "quillar 1."}}) {
    SCOPED_TRACE(c.arg);
    const RunResult r = RunQuillar(scratch.path(), {c.arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(c.starts)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Names(scratch.path()), before);  // no FILE.LST, FILE.IDX or working file
  }
  const RunResult help = RunQuillar(scratch.path(), {"--help"});
  for (const char* part :
       {"QUIL.CFG", "FILE.LST", "QUILLAR_DRIVE_X", "Exit status", "man quillar"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  // Any other word is the directory to scan, the DOS way.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--HELP"}, std::vector<std::string>{"--help", "x"}}) {
    // The option counts only in its exact case and as the sole word: "--HELP" fails the first
    // condition, "--help x" the second, and both start an ordinary run that reads QUIL.CFG.
    const RunResult r = RunQuillar(scratch.path(), args);
    EXPECT_NE(r.out.find("Reading QUIL.CFG"), std::string::npos) << r.out;
    EXPECT_TRUE(scratch.Exists("FILE.LST"));
    // Without this the second pass would find the first pass's FILE.LST and prove nothing.
    fs::remove(scratch / "FILE.LST");
  }
}

TEST_F(SetupWarningsTest, QuilcmdListsItsCommands) {
  const auto quilcmd = [this](const char* arg) {
    RunOptions options;
    options.args = {arg};
    options.cwd = scratch.path();
    return RunProgram(QUILCMD_BINARY, options);
  };
  for (const char* arg : {"--help", "/?"}) {
    const RunResult r = quilcmd(arg);
    EXPECT_EQ(r.status, 0);
    for (const char* part : {"/C line", "DIR ", "MOVE ", "PKUNZIP ", "Lists a directory", "/H"}) {
      EXPECT_NE(r.out.find(part), std::string::npos) << arg << " " << part << "\n" << r.out;
    }
  }
  const RunResult version = quilcmd("--version");
  EXPECT_TRUE(version.out.starts_with("quilcmd 1.")) << version.out;
}

// Each mistake, the warning it gives, and where there is one, a setup without the mistake
// that does the same: its console and FILE.LST must be the same, without the warning.
struct WarningCase {
  // Names the case in the trace, as every failure in the loop comes from the same lines.
  const char* what;
  // Null where the mistake lies in the arguments or the environment; config then stays sound.
  std::function<void(QuilConfig&)> mistake;
  std::vector<std::string> args = {"ZIPS"};
  std::map<std::string, std::optional<std::string>> env;
  std::string warning;  // a part of the one warning line expected
  // Null together with an empty env means there is no equivalent setup, and the case ends after
  // its first run.
  std::function<void(QuilConfig&)> same_as = nullptr;
  // The environment of the comparison run; left empty, it drops the faulty drive variable, which
  // is itself the setup without the mistake.
  std::map<std::string, std::optional<std::string>> same_env = {};
  // What the mistake itself then leads to on standard error, where it is reported: the
  // interpreter refusing a move, a copy that fails (which also makes the status 1).
  std::string consequence = {};
  // The status of the faulty run alone. A warning leaves it at 0; the two cases with a consequence
  // expect 1.
  int status = 0;
};

TEST_F(SetupWarningsTest, EachMistakeWarnsOnceAndChangesNothingElse) {
  Archive("GOOD.ZIP", std::string("A good archive\r\n"));
  // Each archive serves a case below: NODIZ.ZIP, without description, is the one the NODESCDIR
  // case tries to move, and GOOD.ZIP the one whose copy fails when COPYDIR is a file.
  Archive("NODIZ.ZIP", std::nullopt);
  // This path changes with the scratch directory, so the case using it expects its DOS form only
  // as far as "C:\"; the case with /srv/no/bad can spell out the whole of C:\SRV\NO\BAD.
  const std::string bad_host = (scratch / "BAD").string();
  const std::vector<WarningCase> cases = {
      {"TESTARC y",
       [](QuilConfig& c) { c.TESTARC = "y"; },
       {"ZIPS"},
       {},
       "line 1 (TESTARC) is \"y\", neither Y nor N",
       [](QuilConfig& c) { c.TESTARC = "N"; }},
      {"NODESC blank",
       [](QuilConfig& c) { c.NODESC = "N "; },
       {"ZIPS"},
       {},
       "line 2 (NODESC) is \"N \", neither Y nor N"},
      {"DUPCHECK y",
       [](QuilConfig& c) { c.DUPCHECK = "y"; },
       {"ZIPS"},
       {},
       "line 5 (DUPCHECK) is \"y\", neither Y nor N (exactly, in capitals): every archive is "
       "passed over"},
      {"COPYMODE yes",
       [](QuilConfig& c) { c.COPYMODE = "yes"; },
       {"ZIPS"},
       {},
       "line 8 (COPYMODE) is \"yes\"",
       [](QuilConfig& c) { c.COPYMODE = "N"; }},
      {"MAXDIZ ten",
       [](QuilConfig& c) { c.MAXDIZ = "ten"; },
       {"ZIPS"},
       {},
       "line 7 (MAXDIZ) is \"ten\", not a plain number: it is read as 0",
       [](QuilConfig& c) { c.MAXDIZ = "0"; }},
      {"MAXDIZ 5 lines",
       [](QuilConfig& c) { c.MAXDIZ = "5 lines"; },
       {"ZIPS"},
       {},
       "it is read as 5 description lines",
       [](QuilConfig& c) { c.MAXDIZ = "5"; }},
      {"BADDIR missing",
       [](QuilConfig& c) { c.BADDIR = "BADD"; },
       {"ZIPS"},
       {},
       "line 3 (BADDIR) \"BADD\" is not a directory"},
      {"BADDIR host path",
       [bad_host](QuilConfig& c) { c.BADDIR = bad_host; },
       {"ZIPS"},
       {},
       "is a host path, which the interpreter reads as a switch: archives stay where they are, "
       "each a failure; write it in DOS form: C:\\"},
      {"BADDIR host path missing",
       [](QuilConfig& c) { c.BADDIR = "/srv/no/bad"; },
       {"ZIPS"},
       {},
       "(BADDIR) \"/srv/no/bad\" is a host path, which the interpreter reads as a switch: "
       "archives stay where they are, each a failure; write it in DOS form: C:\\SRV\\NO\\BAD"},
      {"NODESCDIR missing",
       [](QuilConfig& c) {
         // NODESCDIR is looked at only when NODESC sends archives there; with "N" the wrong
         // directory would give no warning, as ASoundSetupGivesNoWarning checks.
         c.NODESC = "Y";
         c.NODESCDIR = "C:\\NO\\SUCH";
       },
       {"ZIPS"},
       {},
       "line 4 (NODESCDIR) \"C:\\NO\\SUCH\" is not a directory",
       nullptr,
       {},
       "quillar: MOVE ZIPS\\NODIZ.ZIP C:\\NO\\SUCH > nul: Not moved, the destination is not a "
       "directory - C:\\NO\\SUCH; NODIZ.ZIP stays where it is",
       1},
      {"COPYDIR is a file",
       [](QuilConfig& c) {
         // COPYMODE must be "Y" for COPYDIR to matter. QUIL.DAT exists but is a file, so this
         // covers a name that is there without being a directory.
         c.COPYMODE = "Y";
         c.COPYDIR = "QUIL.DAT";
       },
       {"ZIPS"},
       {},
       "line 9 (COPYDIR) \"QUIL.DAT\" is not a directory",
       nullptr,
       {},
       "no copy QUIL.DAT\\GOOD.ZIP was made",
       1},
      {"DIRSWITCH shows hidden files",
       [](QuilConfig& c) { c.DIRSWITCH = "ON /AH-D"; },
       {"ZIPS"},
       {},
       "line 6 (DIRSWITCH) is \"ON /AH-D\": it lists hidden host files too"},
      {"DIRSWITCH shows every file",
       [](QuilConfig& c) { c.DIRSWITCH = "ON /A"; },
       {"ZIPS"},
       {},
       "line 6 (DIRSWITCH) is \"ON /A\": it lists hidden host files too",
       [](QuilConfig& c) { c.DIRSWITCH = "ON /A-H"; }},
      {"scan directory missing",
       nullptr,
       {"NOSUCH"},
       {},
       "the directory to scan NOSUCH does not exist"},
      {"scan host path missing",
       nullptr,
       {(scratch / "gone/zips").string()},
       {},
       "GONE\\ZIPS does not exist"},
      {"drive relative",
       nullptr,
       {"ZIPS"},
       {{"QUILLAR_DRIVE_E", "relative/dir"}},
       "QUILLAR_DRIVE_E=relative/dir is not an absolute path",
       nullptr,
       {}},
      {"drive missing",
       nullptr,
       {"ZIPS"},
       {{"QUILLAR_DRIVE_Q", "/no/such/dir"}},
       "QUILLAR_DRIVE_Q=/no/such/dir is not a directory",
       nullptr,
       {}},
  };
  // Each case changes the shared config in place; this copy is what every run starts from.
  const QuilConfig sound = config;
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy of the collection for each run; nothing in it is moved (no damaged archive).
    fs::remove(scratch / "FILE.LST");
    // Restored before the mistake is applied. Otherwise TESTARC "y" from the first case would
    // still stand in the second, and two warnings would break the check for exactly one.
    config = sound;
    if (c.mistake) c.mistake(config);
    scratch.Write("QUIL.CFG", config.Text());
    const RunResult r = RunQuillar(scratch.path(), c.args, c.env);
    // Read now, because FILE.LST is removed before the comparison run writes its own.
    const std::string listing = Listing();
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::vector<std::string> warnings = Warnings(r.err);
    // An assertion rather than an expectation, since warnings[0] is read next; a wrong count ends
    // the whole test, later cases included.
    ASSERT_EQ(warnings.size(), 1u) << r.err;
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    EXPECT_EQ(r.out.find("warning"), std::string::npos);
    EXPECT_EQ(r.out.find("Invalid switch"), std::string::npos) << r.out;
    // The warning reports no failure of its own; only what the mistake leads to stands there.
    if (c.consequence.empty()) {
      // The warning line itself starts with "quillar: ", so this holds only because FailureReports
      // leaves warnings out.
      EXPECT_EQ(FailureReports(r.err).find("quillar: "), std::string::npos) << r.err;
    } else {
      EXPECT_NE(FailureReports(r.err).find(c.consequence), std::string::npos) << r.err;
    }
    // Cases with an env go on even without same_as: they are compared with the same sound config
    // run without the variable. BADDIR "BADD" has neither, so it stops here.
    if (!c.same_as && c.env.empty()) continue;
    fs::remove(scratch / "FILE.LST");
    // Starts again from the sound config, not the faulty one, so MAXDIZ "ten" is compared with a
    // setup that differs from the sound one in MAXDIZ "0" alone.
    config = sound;
    if (c.same_as) c.same_as(config);
    scratch.Write("QUIL.CFG", config.Text());
    const RunResult same = RunQuillar(scratch.path(), c.args, c.same_env);
    EXPECT_EQ(same.out, r.out);
    EXPECT_EQ(Listing(), listing);
    EXPECT_TRUE(Warnings(same.err).empty()) << same.err;
  }
}

TEST_F(SetupWarningsTest, ASoundSetupGivesNoWarning) {
  Archive("GOOD.ZIP", std::string("A good archive\r\n"));
  config.NODESC = "Y";
  config.DUPCHECK = "Y";
  // The counterpart of the two drive cases above: an absolute path to an existing directory is
  // accepted silently.
  const RunResult r = Run({{"QUILLAR_DRIVE_E", scratch.path().string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Warnings(r.err).empty()) << r.err;
  // Directories the settings never send an archive to are not looked at.
  config.NODESC = "N";
  config.NODESCDIR = "NOSUCH";
  config.COPYDIR = "/no/such/dir";
  EXPECT_TRUE(Warnings(Run().err).empty());
  // With copies going to a valid COPYDIR, a BADDIR that does not exist goes unmentioned, unlike in
  // the "BADDIR missing" case, which leaves COPYMODE at the fixture's value.
  config.COPYMODE = "Y";
  config.COPYDIR = "COPY";
  config.BADDIR = "NOSUCH";
  EXPECT_TRUE(Warnings(Run().err).empty());
}

TEST_F(SetupWarningsTest, LineFeedsAloneInQuilCfgGetAHint) {
  std::string lf_only = config.Text();
  // Erases one CR at a time, searching from the start again, until none is left; the line feeds
  // stay.
  for (std::size_t at; (at = lf_only.find('\r')) != std::string::npos;) lf_only.erase(at, 1);
  scratch.Write("QUIL.CFG", lf_only);
  const RunResult r = RunQuillar(scratch.path(), {"ZIPS"});
  // Eight lines with CR LF fail the same way on the console, with a line of their own.
  std::string eight = QuilConfig{}.Text();
  // Cuts the ninth line, COPYDIR, and leaves eight whole lines. This relies on the default config
  // ending in "COPY": if that text were not found, rfind would return npos and resize would throw.
  eight.resize(eight.rfind("COPY\r\n"));
  scratch.Write("QUIL.CFG", eight);
  const RunResult short_file = RunQuillar(scratch.path(), {"ZIPS"});
  EXPECT_EQ(r.out, short_file.out);
  EXPECT_NE(r.out.find("Error reading QUIL.CFG..."), std::string::npos);
  EXPECT_EQ(r.status, short_file.status);
  // Compared whole, so the hint must be the only line; a second message about missing lines would
  // fail here.
  EXPECT_EQ(r.err,
            "quillar: QUIL.CFG has line feeds alone for line ends; it needs CR LF, as every DOS "
            "text file: convert it with sed -i 's/$/\\r/' QUIL.CFG (or unix2dos QUIL.CFG)\n");
  EXPECT_EQ(short_file.err,
            "quillar: QUIL.CFG ends after 8 lines of the nine it needs (a Ctrl-Z ends it too): "
            "line 9 (COPYDIR) is missing\n");
}

// Without QUIL.DAT the interpreter refuses every ZIP extraction: the run warns first, and
// each ZIP that so came out without description is a failure.
TEST_F(SetupWarningsTest, WithoutQuilDatTheRunWarnsAndEachZipIsAFailure) {
  Archive("GOOD.ZIP", std::string("A good archive\r\n"));
  // The control: an ARJ is extracted without QUIL.DAT, so its description must reach the listing
  // and only GOOD.ZIP may count as a failure.
  Archive("NOTE.ARJ", std::string("An ARJ needs no answers\r\n"));
  fs::remove(scratch / "QUIL.DAT");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> warnings = Warnings(r.err);
  ASSERT_EQ(warnings.size(), 1u) << r.err;
  EXPECT_EQ(warnings[0],
            "quillar: warning: QUIL.DAT is not in the current directory: no ZIP description can "
            "be extracted without it, every ZIP is taken as without description, each a failure; "
            "make it with printf 'Y\\r\\n' > QUIL.DAT");
  // The warning must stand before the first report of a refused extraction, so that the reader
  // meets the cause before its effects.
  EXPECT_LT(r.err.find(warnings[0]), r.err.find("PKUNZIP"));
  EXPECT_NE(FailureReports(r.err).find(
                "quillar: PKUNZIP ZIPS\\GOOD.ZIP FILE_ID.DIZ > nul < QUIL.DAT: could not run, "
                "there is no QUIL.DAT in the current directory; GOOD.ZIP is taken as an archive "
                "without description\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(SummaryCounts(r.err).find(", 1 failure, 1 warning"), std::string::npos) << r.err;
  EXPECT_NE(Listing().find("An ARJ needs no answers"), std::string::npos);

  // The command the warning gives makes the file; the next run finds the description.
  fs::remove(scratch / "FILE.LST");
  // The same command the warning prints, so a change to that advice must be made here too. The
  // doubled backslashes leave \r and \n for the shell's printf to turn into CR LF.
  Sh("cd '" + scratch.path().string() + "' && printf 'Y\\r\\n' > QUIL.DAT");
  const RunResult fixed = Run();
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_TRUE(Warnings(fixed.err).empty()) << fixed.err;
  EXPECT_NE(Listing().find("A good archive"), std::string::npos);
}

TEST_F(SetupWarningsTest, LineEndsConvertedTwiceAreNamedWithTheirFix) {
  Archive("GOOD.ZIP", std::string("A good archive\r\n"));
  std::string doubled = config.Text();
  // Inserting at the CR pushes the pair one place on, so the step of 3 lands just past the LF. In
  // "Y\r\nN\r\n" the first pair is at 1, the search resumes at 4, on the N, and finds the next at
  // 5. A smaller step would find the same pair again and never end.
  for (std::size_t at = 0; (at = doubled.find("\r\n", at)) != std::string::npos; at += 3) {
    doubled.insert(at, "\r");
  }
  scratch.Write("QUIL.CFG", doubled);
  const RunResult r = RunQuillar(scratch.path(), {"ZIPS"});
  const std::vector<std::string> warnings = Warnings(r.err);
  ASSERT_FALSE(warnings.empty()) << r.err;
  // The cause comes first, before what it does to each line.
  EXPECT_EQ(
      warnings[0],
      "quillar: warning: QUIL.CFG lines 2, 4, 6 and 8 are \"\": its lines seem to end in "
      "CR CR LF (converted to CR LF twice), so each line is followed by an empty one and "
      "the settings are read from the wrong lines; convert it back with sed -i 's/\\r*$/\\r/' "
      "QUIL.CFG");
  EXPECT_GT(warnings.size(), 1u);
  // The pattern takes the whole run of CRs before the line end and puts back one, so CR CR LF
  // becomes CR LF, while a line with a single CR would stay as it is.
  Sh("cd '" + scratch.path().string() + "' && sed -i 's/\\r*$/\\r/' QUIL.CFG");
  EXPECT_EQ(scratch.Read("QUIL.CFG"), config.Text());
  const RunResult fixed = RunQuillar(scratch.path(), {"ZIPS"});
  EXPECT_TRUE(Warnings(fixed.err).empty()) << fixed.err;
}

// A QUIL.CFG that cannot be read ends the run as before; one line says why.
TEST_F(SetupWarningsTest, AQuilCfgThatCannotBeReadIsExplained) {
  const std::string nine = config.Text();
  // Returns the first n lines with their CR LF, moving end past one pair per turn; 0 gives an
  // empty string. n must not exceed nine: past the last pair find returns npos, and adding 2 wraps
  // round to 1.
  auto first_lines = [&nine](int n) {
    std::size_t end = 0;
    for (int i = 0; i < n; ++i) end = nine.find("\r\n", end) + 2;
    return nine.substr(0, end);
  };
  struct Case {
    const char* what;
    std::optional<std::string> text;  // nothing: no QUIL.CFG
    std::string line;
  };
  const std::vector<Case> cases = {
      {"none", std::nullopt,
       "there is no QUIL.CFG in the current directory " + scratch.path().string() +
           ": QUIL.CFG is read from the directory quillar is started in; start it there"},
      {"empty", std::string(),
       "QUIL.CFG ends after 0 lines of the nine it needs (a Ctrl-Z ends it too): line 1 (TESTARC) "
       "is missing"},
      {"one line", first_lines(1),
       "QUIL.CFG ends after 1 line of the nine it needs (a Ctrl-Z ends it too): line 2 (NODESC) is "
       "missing"},
      {"six lines", first_lines(6),
       "QUIL.CFG ends after 6 lines of the nine it needs (a Ctrl-Z ends it too): line 7 (MAXDIZ) "
       "is missing"},
      {"a Ctrl-Z after line 5's text",
       first_lines(4) + "N\x1a\r\n" + nine.substr(first_lines(5).size()),
       "QUIL.CFG ends after 5 lines of the nine it needs (a Ctrl-Z ends it too): line 6 "
       "(DIRSWITCH) is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a file that is not there is no error, so this works for the first case too;
    // afterwards QUIL.CFG exists only if the case supplies a text.
    fs::remove(scratch / "QUIL.CFG");
    if (c.text) scratch.Write("QUIL.CFG", *c.text);
    const RunResult r = RunQuillar(scratch.path(), {"ZIPS"});
    EXPECT_NE(r.out.find("Error reading QUIL.CFG..."), std::string::npos) << r.out;
    // The whole of standard error is compared, so no setup warning may appear beside the one
    // explanation.
    EXPECT_EQ(r.err, "quillar: " + c.line + "\n");
  }
}

}  // namespace
}  // namespace quillar::testing
