/*
 * Runs the whole driver against a fake platform and checks what it leaves behind: exit status,
 * console text, command lines and notices. The tests arrange the command tail and the files before
 * the run, because the driver reads them while it runs. Where a listing is needed, the on_command
 * hook plays the command interpreter and creates the listing file when the DIR line arrives. The
 * last tests call FailureRecovery directly with ErrorStage set by hand, which checks how a failed
 * stage chooses the next step without provoking the failure itself.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include "driver/failure_recovery.h"
#include "support/banner.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

// Writes a colour change the way the fake console records it, so that banner and console compare
// as plain text: ColourMark(12, 0) gives "{12/0}".
std::string ColourMark(int foreground, int background) {
  return "{" + std::to_string(foreground) + "/" + std::to_string(background) + "}";
}

const std::string kBanner = testing::Banner(&ColourMark);

// The two lines end differently, "> nul" and "> nul:", and the tests compare whole command lines,
// so the difference has to stay.
const char kCleanUp1[] = "If Exist !!!!!!!!.TMP Del !!!!!!!!.TMP > nul";
const char kCleanUp2[] = "If Exist @@@@@@@@.BAT Del @@@@@@@@.BAT > nul:";

// Nine lines, each ended by CR LF. The fifth is DUPCHECK, here "N", so runs with this
// configuration do no duplicate check; the seventh is MAXDIZ.
std::string Config(const std::string& maxdiz = "10") {
  return "Y\r\nN\r\nBAD\r\nNODESC\r\nN\r\nON\r\n" + maxdiz + "\r\nN\r\nCOPY\r\n";
}

class DriverTest : public ::testing::Test {
 protected:
  int Run() {
    Driver driver(platform);
    return driver.Run();
  }
  FakePlatform platform;
};

TEST_F(DriverTest, NoArgumentShowsUsageAndCleansUp) {
  platform.command_tail = "";
  EXPECT_EQ(Run(), 0);
  // No QUIL.CFG exists here, yet the whole console text holds no error about it: without an
  // argument the run ends before the configuration matters.
  EXPECT_EQ(platform.Console(),
            std::string(kBanner) +
                "{12/0}\n{15/0}    Usage: QUILLAR <path>\n\n"
                "    <path>    = Path of zips to scan     == ie> E:\\ZIPS ==\n\n");
  EXPECT_EQ(platform.Commands(), (std::vector<std::string>{kCleanUp1, kCleanUp2}));
}

TEST_F(DriverTest, FatalStagesShowTheirMessageAndEndWithStatusOne) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    const char* message;
  };
  // "eight lines" is one line fewer than Config() writes, so a file cut short counts as unreadable
  // just as a missing one does.
  const Case cases[] = {
      {"missing QUIL.CFG", [](FakePlatform&) {}, "Error reading QUIL.CFG..."},
      {"eight lines",
       [](FakePlatform& p) { p.SetFile("QUIL.CFG", "Y\r\nN\r\nB\r\nN\r\nN\r\nON\r\n10\r\nN\r\n"); },
       "Error reading QUIL.CFG..."},
      {"MAXDIZ -1", [](FakePlatform& p) { p.SetFile("QUIL.CFG", Config("-1")); },
       "Config file contains invalid MAXDIZ value..."},
      {"FILE.LST read-only",
       [](FakePlatform& p) {
         p.SetFile("QUIL.CFG", Config());
         p.SetFile("FILE.LST", "", /*read_only=*/true);
       },
       "Error creating/appending to file listing..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.command_tail = "C:\\ZIPS";
    c.arrange(fake);
    Driver driver(fake);
    EXPECT_EQ(driver.Run(), 1);
    const std::string tail = std::string("{12/0}\n") + c.message + "\n";
    // Without this check a console shorter than the message would make the unsigned subtraction
    // below wrap round, and substr would throw instead of giving a clear test failure.
    ASSERT_GE(fake.Console().size(), tail.size());
    EXPECT_EQ(fake.Console().substr(fake.Console().size() - tail.size()), tail);
    EXPECT_EQ(fake.Commands().back(), kCleanUp2);
  }
}

TEST_F(DriverTest, ListingCommandTooLongEndsAtStageTwo) {
  // The path has 3 + 110 = 113 characters; with "DIR " before it and " /ON > !!!!!!!!.TMP" behind
  // it the line comes to 136, above the 124 that the fake's RunCommand accepts.
  platform.command_tail = "C:\\" + std::string(110, 'A');
  platform.SetFile("QUIL.CFG", Config());
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(platform.Console().find("{12/0}\nError creating temp directory listing...\n"),
            std::string::npos);
  // The refused DIR line is not among the recorded commands; only the two clean-up lines ran.
  EXPECT_EQ(platform.Commands(), (std::vector<std::string>{kCleanUp1, kCleanUp2}));
}

TEST_F(DriverTest, InterpreterThatCannotStartEndsTheRunWithoutLooping) {
  platform.command_tail = "C:\\ZIPS";
  platform.SetFile("QUIL.CFG", Config());
  // The clean-up lines go through RunCommand too, so they fail like the DIR line, and failure
  // handling and clean-up could call on each other for ever.
  platform.FailOn("RunCommand");
  EXPECT_EQ(Run(), 1);
  // The message and the clean-up alternate once, then the repetition is reported.
  const std::string message = "Error creating temp directory listing...";
  const std::string& console = platform.Console();
  const auto first = console.find(message);
  ASSERT_NE(first, std::string::npos);
  const auto second = console.find(message, first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(console.find(message, second + 1), std::string::npos);
  EXPECT_EQ(platform.Problems().size(), 1u);
}

TEST_F(DriverTest, EmptyListingEndsAtOnce) {
  platform.command_tail = "C:\\ZIPS";
  platform.SetFile("QUIL.CFG", Config());
  platform.on_command = [this](std::string_view line) {
    if (line.starts_with("DIR ")) platform.SetFile("!!!!!!!!.TMP", "");
  };
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(platform.Commands(),
            (std::vector<std::string>{"DIR C:\\ZIPS /ON > !!!!!!!!.TMP", kCleanUp1, kCleanUp2}));
  // The file listing is created even when the directory listing holds no entry, and its channel,
  // 1, is closed again by the end of the run.
  EXPECT_TRUE(platform.HasFile("FILE.LST"));
  EXPECT_FALSE(platform.IsOpen(1));
}

// The shortcuts that note how many command lines had run when the own folder was made.
class FolderWatch : public PlainDiskShortcuts {
 public:
  explicit FolderWatch(FakePlatform& platform) : PlainDiskShortcuts(platform), fake_(platform) {}
  // Only notes the moment and makes no folder: a 0 in the list means the call came before the
  // first command line.
  void PrepareOwnFolder() override { made_after.push_back(fake_.Commands().size()); }
  std::vector<std::size_t> made_after;

 private:
  FakePlatform& fake_;
};

TEST(DriverOwnFolder, MadeBeforeTheListingIsCapturedOnlyForTheDuplicateCheck) {
  const struct {
    const char* dupcheck;
    // {0} expects one call with no command run yet, {} expects no call at all.
    std::vector<std::size_t> made_after;
  } cases[] = {{"Y", {0}}, {"N", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dupcheck);
    FakePlatform fake;
    fake.command_tail = "C:\\ZIPS";
    fake.SetFile("QUIL.CFG", std::string("Y\r\nN\r\nBAD\r\nNODESC\r\n") + c.dupcheck +
                                 "\r\nON\r\n10\r\nN\r\nCOPY\r\n");
    fake.on_command = [&fake](std::string_view line) {
      if (line.starts_with("DIR ")) fake.SetFile("!!!!!!!!.TMP", "");
    };
    // Declared before the driver, which gets its address, so that it is destroyed after the
    // driver.
    FolderWatch watch(fake);
    Driver driver(fake, {}, {}, {.disk = &watch});
    EXPECT_EQ(driver.Run(), 0);
    ASSERT_FALSE(fake.Commands().empty());
    EXPECT_TRUE(fake.Commands()[0].starts_with("DIR ")) << fake.Commands()[0];
    EXPECT_EQ(watch.made_after, c.made_after);
  }
}

TEST_F(DriverTest, TheClosingLineCountsWarningsAndFollowsTheColourReset) {
  platform.command_tail = "C:\\ZIPS";
  platform.SetFile("QUIL.CFG", Config());  // and no QUIL.DAT: one warning
  platform.on_command = [this](std::string_view line) {
    if (line.starts_with("DIR ")) platform.SetFile("!!!!!!!!.TMP", "");
  };
  // Exactly two notices are expected below, so the missing QUIL.DAT has to stay the only thing the
  // run warns about.
  platform.directories = {"BAD", "C:\\ZIPS"};
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string>& notices = platform.Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(notices[0].starts_with("warning: QUIL.DAT is not in the current directory"))
      << notices[0];
  EXPECT_TRUE(notices[1].starts_with("0 entries: ")) << notices[1];
  EXPECT_NE(notices[1].find(", 0 failures, 1 warning, "), std::string::npos) << notices[1];
  // The value 1 places the end of the console output after the first notice and before the second,
  // the closing line.
  EXPECT_EQ(platform.console_finished_at(), std::optional<std::size_t>(1));
}

TEST(FailureRecoveryTest, StageTable) {
  struct Case {
    int stage;
    Step next;
    int found;
    const char* console;
  };
  // Stages 1, 2, 3 and 8 are fatal: they show a message and lead to the final clean-up. Stages 4,
  // 5 and 6 only end the screen line and let the run go on, and 4 and 5 also clear Found.
  const Case cases[] = {
      {1, Step::FinalCleanUp, 1, "{12/0}\nError reading QUIL.CFG...\n"},
      {2, Step::FinalCleanUp, 1, "{12/0}\nError creating temp directory listing...\n"},
      {3, Step::FinalCleanUp, 1, "{12/0}\nError creating/appending to file listing...\n"},
      {4, Step::ActOnVerdict, 0, "{12/0}\n"},
      {5, Step::CollectDescription, 0, "{12/0}\n"},
      {6, Step::SeedIndex, 1, "{12/0}\n"},
      {8, Step::FinalCleanUp, 1, "{12/0}\nConfig file contains invalid MAXDIZ value...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    FakePlatform platform;
    RunState state(platform);
    state.ErrorStage = c.stage;
    // Starts at 1 so that the stages which reset it to 0 can be told from those which leave it
    // alone.
    state.Found = 1;
    EXPECT_EQ(FailureRecovery(state), c.next);
    EXPECT_EQ(state.Found, c.found);
    EXPECT_EQ(platform.Console(), c.console);
  }
}

TEST(FailureRecoveryTest, LineEndFinishesAnOpenScreenLine) {
  FakePlatform platform;
  RunState state(platform);
  platform.ConsoleWrite("Testing C:\\ZIPS\\A.ZIP... ");
  state.ErrorStage = 4;
  FailureRecovery(state);
  EXPECT_EQ(platform.Console(), "Testing C:\\ZIPS\\A.ZIP... {12/0}\n");
}

}  // namespace
}  // namespace quillar
