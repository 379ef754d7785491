// Whole runs of the real driver over the fake platform: a small simulated interpreter plays
// DIR, the test batch, the archivers, MOVE, COPY and DEL, so that each archive's way through
// the steps shows in the console, FILE.LST and where the archive ends.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "file_line.h"
#include "platform/archivers/content_digest.h"
#include "run/listed_identities.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

// One archive as the simulated interpreter knows it. An empty diz makes extraction leave no
// FILE_ID.DIZ, and damaged makes the test batch move the archive away. The bytes on the fake disk
// are the same for every archive added, so these two fields decide its way through the run.
struct Archive {
  std::string ext;
  std::optional<std::string> diz;  // the FILE_ID.DIZ member
  bool damaged = false;
};

// The driver sends its commands to the fake platform, whose on_command hands them to Interpret,
// and Interpret answers by changing the fake's files. A test calls Config and Add first, then Run,
// and reads the outcome from Loop, Listing and the files' places.
class ArchiveFlowTest : public ::testing::Test {
 protected:
  ArchiveFlowTest() {
    fake.command_tail = "C:\\ZIPS";
    fake.on_command = [this](std::string_view line) { Interpret(std::string(line)); };
    // Extraction from a ZIP takes its input from QUIL.DAT. Without this file a ZIP that yields no
    // description would be reported as a failed extraction.
    fake.SetFile("QUIL.DAT", "Y\r\n");
  }

  // QUIL.CFG is read by position, so the order of the lines matters. Config("Y", "N", "N") gives
  // the nine lines Y, N, C:\BAD, C:\NODESC, N, ON, 10, N and C:\COPY.
  void Config(const std::string& testarc, const std::string& nodesc, const std::string& copymode,
              const std::string& maxdiz = "10", const std::string& dupcheck = "N") {
    fake.SetFile("QUIL.CFG", testarc + "\r\n" + nodesc + "\r\nC:\\BAD\r\nC:\\NODESC\r\n" +
                                 dupcheck + "\r\nON\r\n" + maxdiz + "\r\n" + copymode +
                                 "\r\nC:\\COPY\r\n");
  }
  // Paths are built from dir, so a test that scans another directory has to change dir before it
  // adds archives.
  void Add(const std::string& name, const std::string& ext, std::optional<std::string> diz,
           bool damaged = false) {
    archives[name + "." + ext] = {ext, std::move(diz), damaged};
    // The map sorts by name, so the order of adding is kept apart; DIR lists the archives in this
    // order.
    order.push_back(name + "." + ext);
    fake.SetFile(dir + "\\" + name + "." + ext, "archive");
  }
  int Run() { return Driver(fake).Run(); }
  // The console from the listing on (after the empty line of the listing's opening).
  std::string Loop() const {
    const std::string& all = fake.Console();
    const std::string mark = "{11/0}Creating/appending to FILE.LST\n\n";
    const std::size_t at = all.find(mark);
    // Without the mark the whole console comes back, so a failed comparison shows how far the run
    // got.
    return at == std::string::npos ? all : all.substr(at + mark.size());
  }
  std::string Listing() const { return fake.File("FILE.LST").value_or("<none>"); }

  // The first word picks the action, and redirections at the end are just further words that are
  // not looked at. A command that matches no branch changes nothing. The line must hold at least
  // one word, since w[0] is read unchecked.
  void Interpret(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w[0] == "DIR") {
      std::string listing = " Volume in drive C is QUILLAR\r\n Directory of " + dir + "\r\n\r\n";
      listing += ".            <DIR>        01-01-95  12:00a\r\n";
      for (const std::string& name : order) {
        const std::size_t dot = name.find('.');
        // An archive that has left the scanned directory is not listed, as with a real DIR.
        if (!fake.HasFile(dir + "\\" + name)) continue;
        // UTIL.ZIP gets its own size and date so that the columns of two records can be told
        // apart. The size has a comma here, 123,456, and appears in FILE.LST as 123456.
        listing += FileLine(name.substr(0, dot), name.substr(dot + 1),
                            name == "UTIL.ZIP" ? "123,456" : "12,345",
                            name == "UTIL.ZIP" ? "05-31-94" : "11-02-95") +
                   "\r\n";
      }
      // This total is fixed text. It is the sum for UTIL.ZIP and one other archive, 123,456 +
      // 12,345 = 135,801, and does not follow what a test adds.
      listing += "        2 file(s)     135,801 bytes\r\n";
      fake.SetFile("!!!!!!!!.TMP", listing);
    } else if (w[0] == "@@@@@@@@.BAT") {
      std::istringstream batch(*fake.File("@@@@@@@@.BAT"));
      std::vector<std::string> lines;
      for (std::string l; std::getline(batch, l);) lines.push_back(l);
      // The second batch line is the test command, such as "PKUNZIP -t C:\ZIPS\UTIL.ZIP > nul", so
      // word 2, counted from 0, is the path. It is word 2 for "ARJ t" as well.
      const std::string path = Word(lines[1], 2);
      const std::string name = path.substr(dir.size() + 1);
      // Three lines mean that the batch ends with its MOVE line. In copy mode there are two, and a
      // damaged archive stays where it is.
      if (archives[name].damaged && lines.size() == 3) Move(path, "C:\\BAD");
    } else if (w[0] == "PKUNZIP" || (w[0] == "ARJ" && w[1] == "x")) {
      // ARJ has its command letter before the path, PKUNZIP extracts without one, so the path is
      // word 2 or word 1.
      const std::string path = w[0] == "ARJ" ? w[2] : w[1];
      const auto it = archives.find(path.substr(dir.size() + 1));
      if (it != archives.end() && it->second.diz) fake.SetFile("FILE_ID.DIZ", *it->second.diz);
    } else if (w[0] == "MOVE") {
      Move(w[1], w[2]);
    } else if (w[0] == "COPY") {
      if (fake.HasFile(w[1])) {
        copied.push_back(w[1]);
        // The copy gets the source's bytes, because the program compares the two afterwards. With
        // dir "C:\ZIPS" the cut leaves "\UTIL.ZIP", which makes C:\COPY\UTIL.ZIP.
        fake.SetFile(w[2] + w[1].substr(dir.size()), *fake.File(w[1]));
      }
    } else if (w[0] == "If" && fake.HasFile(w[2])) {
      fake.RemoveFile(w[2]);
    }
  }
  static std::string Word(const std::string& line, std::size_t i) {
    std::istringstream in(line);
    std::string word;
    for (std::size_t k = 0; k <= i; ++k) in >> word;
    return word;
  }
  // A missing source is passed over in silence. This matters for a damaged archive, which the
  // batch has already moved when the driver sends its own MOVE.
  void Move(const std::string& path, const std::string& to) {
    if (!fake.HasFile(path)) return;
    fake.RemoveFile(path);
    fake.SetFile(to + path.substr(dir.size()), "archive");
  }

  FakePlatform fake;
  std::string dir = "C:\\ZIPS";
  std::map<std::string, Archive> archives;
  std::vector<std::string> order;
  std::vector<std::string> copied;
};

// The line that closes a record in FILE.LST. Its 31 blanks put the bar under the two blanks after
// the date, so that text behind "| " starts in the same column as on the record's first line.
const std::string kSep = std::string(31, ' ') + "| \r\n";

// The digests and the reading in place the main hands down reach the run's identities: with
// the duplicate check the digests are wished for before the listing, and each identity line
// carries the bytes they tell; without them, or without the check, none is asked.
TEST_F(ArchiveFlowTest, TheDigestsHandedDownTellTheListedArchivesBytes) {
  // The second case shows that the identity line does not depend on the digests: with the check on
  // it is written all the same, just without sha256.
  const struct {
    const char* dupcheck;
    bool handed;
    bool kept;
    bool with_bytes;
  } cases[] = {{"Y", true, true, true}, {"Y", false, false, false}, {"N", true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dupcheck) + (c.handed ? " handed" : ""));
    // A new fake drops what the fixture's constructor set up, so the command tail, the interpreter
    // and QUIL.DAT have to be given again before the next case.
    fake = FakePlatform();
    fake.command_tail = "C:\\ZIPS";
    fake.on_command = [this](std::string_view line) { Interpret(std::string(line)); };
    fake.SetFile("QUIL.DAT", "Y\r\n");
    fake.tells_digests = true;
    archives.clear();
    order.clear();
    Config("Y", "N", "N", "10", c.dupcheck);
    Add("UTIL", "ZIP", "Handy disk utility\r\n");
    HostServices host;
    if (c.handed) host = {.digests = &fake, .own_reading = &fake};
    EXPECT_EQ(Driver(fake, {}, {}, host).Run(), 0);
    EXPECT_EQ(fake.digests_kept, c.kept);
    const std::string lines = fake.own_files[std::string(kListedIdentitiesFile)];
    EXPECT_EQ(lines.find(" UTIL.ZIP") != std::string::npos, *c.dupcheck == 'Y') << lines;
    EXPECT_EQ(lines.find(" UTIL.ZIP sha256=" + DigestHex(Sha256Of("archive"))) != std::string::npos,
              c.with_bytes)
        << lines;
  }
}
const std::string kTwenty(20, ' ');

// GAME.ARJ gets the placeholder although UTIL.ZIP before it had a description. That holds only
// because FILE_ID.DIZ is deleted between the two archives.
TEST_F(ArchiveFlowTest, TheTwoWorkedExamples) {
  Config("Y", "N", "N");
  Add("UTIL", "ZIP", "Handy disk utility, version 2\r\nSorts and cleans directories\r\n");
  Add("GAME", "ARJ", std::nullopt);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Listing(),
            "UTIL.ZIP       123456  05-31-94  Handy disk utility, version 2\r\n"
            "                               | Sorts and cleans directories\r\n" +
                kSep + "GAME.ARJ        12345  11-02-95  == No Description Found ==\r\n" + kSep);
  EXPECT_EQ(Loop(),
            "{15/0}Testing C:\\ZIPS\\UTIL.ZIP... {14/0}[ok]\n"
            "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n"
            "{9/0}" +
                kTwenty +
                "Handy disk utility, version 2\n"
                "{9/0}" +
                kTwenty +
                "Sorts and cleans directories\n"
                "\n"
                "{15/0}Testing C:\\ZIPS\\GAME.ARJ... {14/0}[ok]\n"
                "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]{12/0}\n");
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\UTIL.ZIP"));
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\GAME.ARJ"));
  EXPECT_FALSE(fake.HasFile("FILE_ID.DIZ"));
}

// After a ZIP the [ok] has already ended its line, so the line end that follows shows as an empty
// line. After an ARJ the cursor still stands beside [ok], and the same line end merely closes that
// line.
TEST_F(ArchiveFlowTest, WithoutDescriptionAZipShowsAnEmptyLineAndAnArjDoesNot) {
  Config("N", "Y", "N");
  Add("NODIZ", "ZIP", std::nullopt);
  Add("NODIZ", "ARJ", std::nullopt);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Loop(),
            "{15/0}Testing C:\\ZIPS\\NODIZ.ZIP... {14/0}[ok]\n"
            "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n"
            "{12/0}\n"
            "{9/0}NO DESC! {7/0}Moved..\n"
            "{15/0}Testing C:\\ZIPS\\NODIZ.ARJ... {14/0}[ok]\n"
            "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]{12/0}\n"
            "{9/0}NO DESC! {7/0}Moved..\n");
  EXPECT_TRUE(fake.HasFile("C:\\NODESC\\NODIZ.ZIP"));
  EXPECT_TRUE(fake.HasFile("C:\\NODESC\\NODIZ.ARJ"));
  EXPECT_EQ(Listing(), "");
}

// "Extracting FILE_ID.DIZ... [ok]" takes 30 columns and the indent 20, so a description line of 30
// characters fills exactly 80. One of 31 would need 81 and starts on a new line.
TEST_F(ArchiveFlowTest, ArjEchoStaysBesideOkUpToThirtyCharacters) {
  Config("N", "N", "N");
  const std::string k30(30, 's');
  const std::string k31(31, 'l');
  Add("SHORT", "ARJ", k30 + "\r\n");
  Add("LONG", "ARJ", k31 + "\r\n");
  Run();
  const std::string loop = Loop();
  EXPECT_NE(loop.find("[ok]{9/0}" + kTwenty + k30 + "\n\n"), std::string::npos) << loop;
  EXPECT_NE(loop.find("[ok]{9/0}\n" + kTwenty + k31 + "\n\n"), std::string::npos) << loop;
}

// The batch moves the archive first, the probe then misses it, and the rejection sends a second
// MOVE that finds nothing left to move. The last check holds that this second command is still
// sent.
TEST_F(ArchiveFlowTest, DamagedArchiveGoesToBaddirWithoutRecord) {
  Config("Y", "N", "N");
  Add("BROKEN", "ZIP", "Never read\r\n", /*damaged=*/true);
  Add("BROKEN", "ARJ", "Never read\r\n", /*damaged=*/true);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Loop(),
            "{15/0}Testing C:\\ZIPS\\BROKEN.ZIP... {12/0}\n"
            "{12/0}BAD CRC! {7/0}Moved..\n"
            "{15/0}Testing C:\\ZIPS\\BROKEN.ARJ... {12/0}\n"
            "{12/0}BAD CRC! {7/0}Moved..\n");
  EXPECT_TRUE(fake.HasFile("C:\\BAD\\BROKEN.ZIP"));
  EXPECT_TRUE(fake.HasFile("C:\\BAD\\BROKEN.ARJ"));
  EXPECT_EQ(Listing(), "");
  const auto& c = fake.Commands();
  EXPECT_NE(std::find(c.begin(), c.end(), "MOVE C:\\ZIPS\\BROKEN.ARJ C:\\BAD < nul"), c.end());
}

// The batch has no MOVE line here, so the damaged archive passes the probe and is listed.
// NODIZ.ZIP gets no placeholder with NODESC at Y, yet it stays in place and is copied.
TEST_F(ArchiveFlowTest, CopyModeMovesNothingAndCopiesEveryArchive) {
  Config("Y", "Y", "Y");
  Add("BROKEN", "ZIP", "Damaged but listed\r\n", /*damaged=*/true);
  Add("NODIZ", "ZIP", std::nullopt);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Listing(), "BROKEN.ZIP      12345  11-02-95  Damaged but listed\r\n" + kSep);
  EXPECT_EQ(copied, (std::vector<std::string>{"C:\\ZIPS\\BROKEN.ZIP", "C:\\ZIPS\\NODIZ.ZIP"}));
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\BROKEN.ZIP"));
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\NODIZ.ZIP"));
}

// Had the old file survived, NODIZ.ZIP would be listed with the earlier run's text in place of the
// placeholder.
TEST_F(ArchiveFlowTest, StaleDescriptionIsDeletedBeforeTheFirstArchive) {
  Config("N", "N", "N");
  fake.SetFile("FILE_ID.DIZ", "Left by an earlier run\r\n");
  Add("NODIZ", "ZIP", std::nullopt);
  Run();
  EXPECT_EQ(Listing(), "NODIZ.ZIP       12345  11-02-95  == No Description Found ==\r\n" + kSep);
}

// The record's first line takes 64 bytes and the second 63, so the 80 free bytes run out inside
// the record. What was written of it has to go again, down to the earlier content.
TEST_F(ArchiveFlowTest, FullDiskLeavesNoPartialRecordAndNoPlaceholder) {
  Config("N", "N", "N");
  Add("UTIL", "ZIP", "Handy disk utility, version 2\r\nSorts and cleans directories\r\n");
  fake.SetFile("FILE.LST", "EARLIER\r\n");
  fake.disk_free = 80;  // room for the first line, not the whole record
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Listing(), "EARLIER\r\n");
  EXPECT_FALSE(fake.Problems().empty());
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\UTIL.ZIP"));
}

// The failure strikes the echo on the console, when the record is already in FILE.LST. With NODESC
// at Y the missing-description step would otherwise move an archive that is listed as present.
TEST_F(ArchiveFlowTest, FailureAfterTheRecordNeverMovesTheArchiveAway) {
  Config("N", "Y", "N");
  Add("UTIL", "ZIP", "Handy disk utility, version 2\r\n");
  fake.FailOn("ConsoleWrite", kTwenty + "Handy disk utility, version 2", 1);
  Run();
  EXPECT_EQ(Listing(), "UTIL.ZIP       123456  05-31-94  Handy disk utility, version 2\r\n" + kSep);
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\UTIL.ZIP"));
}

// With NODESC at Y, a file taken for an archive without description is moved to C:\NODESC. The
// run's own files must therefore be skipped before any step touches them.
TEST_F(ArchiveFlowTest, OwnFilesInTheCurrentDirectoryArePassedOver) {
  Config("N", "Y", "N");
  dir = "C:\\WORK";
  fake.command_tail = dir;
  fake.current_directories = {dir};
  Add("FILE", "LST", std::nullopt);
  Add("QUIL", "CFG", std::nullopt);
  Add("QUIL", "DAT", std::nullopt);
  Add("UTIL", "ZIP", "Handy\r\n");
  Run();
  EXPECT_EQ(Loop(),
            "{15/0}Testing C:\\WORK\\UTIL.ZIP... {14/0}[ok]\n"
            "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n"
            "{9/0}" +
                kTwenty + "Handy\n\n");
  EXPECT_TRUE(fake.HasFile("C:\\WORK\\QUIL.CFG"));
  EXPECT_TRUE(fake.HasFile("C:\\WORK\\FILE.LST"));
}

// The batch cannot be written, so no test runs. No earlier archive has reached the description
// stage, and the failure is handled as a bad archive, move included.
TEST_F(ArchiveFlowTest, UnwritableBatchAtTheFirstArchiveRejectsItUntested) {
  Config("Y", "N", "N");
  fake.SetFile("@@@@@@@@.BAT", "", /*read_only=*/true);
  Add("GAME", "ZIP", "Never read\r\n");
  Run();
  EXPECT_EQ(Loop(),
            "{15/0}Testing C:\\ZIPS\\GAME.ZIP... {12/0}\n"
            "{12/0}BAD CRC! {7/0}Moved..\n");
  EXPECT_TRUE(fake.HasFile("C:\\BAD\\GAME.ZIP"));
}

// The same failure as in the test before, but NOTES.TXT has left the stage at 5. The recovery goes
// by that stage, so GAME.ZIP gets a placeholder and stays in place instead of going to C:\BAD.
TEST_F(ArchiveFlowTest, UnwritableBatchAfterADescriptionStepCountsAsNoDescription) {
  Config("Y", "N", "N");
  fake.SetFile("@@@@@@@@.BAT", "", /*read_only=*/true);
  Add("NOTES", "TXT", std::nullopt);  // not tested: reaches the description step, stage 5
  Add("GAME", "ZIP", "Never read\r\n");
  Run();
  EXPECT_EQ(Loop(),
            "{15/0}Testing C:\\ZIPS\\NOTES.TXT... {14/0}[ok]\n"
            "{12/0}\n"
            "{15/0}Testing C:\\ZIPS\\GAME.ZIP... {12/0}\n");
  EXPECT_EQ(Listing(), "NOTES.TXT       12345  11-02-95  == No Description Found ==\r\n" + kSep +
                           "GAME.ZIP        12345  11-02-95  == No Description Found ==\r\n" +
                           kSep);
  EXPECT_TRUE(fake.HasFile("C:\\ZIPS\\GAME.ZIP"));
}

}  // namespace
}  // namespace quillar
