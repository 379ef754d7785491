// What a killed run left in its log is finished by the next run: the names of the records
// that are whole in FILE.LST, of files that are still the ones described, go into FILE.IDX
// once; whatever cannot be confirmed is dropped with one warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/archivers/content_digest.h"
#include "run/intent_log.h"
#include "run/listed_identities.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

constexpr const char* kSeed = "12345678.123\r\n";

// The world a killed run left: A.ZIP and B.ZIP listed (records whole in FILE.LST), their
// entries in the log, no names in FILE.IDX yet.
class RollForwardTest : public ::testing::Test {
 public:
  RollForwardTest() {
    fake.SetFile("FILE.IDX", kSeed);
    fake.SetFile("FILE.LST", "");
    for (const std::string name : {"A.ZIP", "B.ZIP"}) Listed(name);
  }
  static std::string RecordOf(const std::string& name) {
    return name + "          5  01-01-95  About " + name + "\r\n" + std::string(31, ' ') + "| \r\n";
  }
  // A record written the way the run writes one: told in the log first.
  void Listed(const std::string& name, const std::string& copy = "") {
    const std::string path = "C:\\ZIPS\\" + name;
    fake.SetFile(path, "archive " + name);
    const std::string record = RecordOf(name);
    IntentEntry entry;
    entry.offset = fake.File("FILE.LST")->size();
    entry.length = record.size();
    entry.crc = RecordCheck(record);
    entry.identity = IdentityOf(name);
    entry.name = name;
    entry.path = path;
    entry.copy = copy;
    log.Describe(fake, entry);
    fake.SetFile("FILE.LST", *fake.File("FILE.LST") + record);
  }
  // The identity of a listed file with the digest of its bytes, as the run takes it.
  FileIdentity IdentityOf(const std::string& name) {
    FileIdentity identity = *fake.Identify("C:\\ZIPS\\" + name);
    identity.sha256 = Sha256Of(*fake.File("C:\\ZIPS\\" + name));
    return identity;
  }
  void Roll() {
    RollForwardLimits limits;
    limits.copy_mode = true;
    limits.copy_directory = "C:\\COPY";
    RollForward(fake, limits);
  }
  // What the killed run did before it wrote the names: their identities recorded.
  void NamesStarted(const std::string& index) {
    for (const std::string name : {"A.ZIP", "B.ZIP"}) {
      fake.AppendOwnLine(kListedIdentitiesFile, FormatListedLine(name, IdentityOf(name)));
    }
    log.NamesAt(fake, 2, 14);
    fake.SetFile("FILE.IDX", std::string(kSeed) + index);
  }
  std::string Log() { return fake.own_files[std::string(kIntentLogFile)]; }
  void SetLog(const std::string& text) { fake.own_files[std::string(kIntentLogFile)] = text; }

  FakePlatform fake;
  IntentLog log;
};

struct Case {
  const char* what;
  std::function<void(RollForwardTest&)> after_kill;
  const char* index;    // FILE.IDX after the roll forward, behind the seed line
  bool list_whole;      // FILE.LST is left as it was; else only A.ZIP's record stays
  const char* warning;  // a part of the one warning; empty: none
};

class RollForwardCaseTest : public RollForwardTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RollForwardCaseTest, FinishesWhatCanBeConfirmed) {
  const Case& c = GetParam();
  c.after_kill(*this);
  const std::string list = *fake.File("FILE.LST");
  Roll();
  EXPECT_EQ(*fake.File("FILE.IDX"), std::string(kSeed) + c.index);
  EXPECT_EQ(*fake.File("FILE.LST"), c.list_whole ? list : RecordOf("A.ZIP"));
  // Each name written has its identity recorded first, the one taken with its record, the
  // digest of its bytes included.
  const std::vector<std::string> listed = fake.ReadOwnLines(kListedIdentitiesFile);
  for (const std::string name : {"A.ZIP", "B.ZIP"}) {
    if (std::string(c.index).find(name) == std::string::npos) continue;
    const std::string line = FormatListedLine(name, IdentityOf(name));
    EXPECT_NE(line.find(" sha256="), std::string::npos);
    EXPECT_NE(std::find(listed.begin(), listed.end(), line), listed.end()) << name;
  }
  if (*c.warning == '\0') {
    EXPECT_TRUE(fake.Notices().empty()) << fake.Notices().front();
  } else {
    ASSERT_EQ(fake.Notices().size(), 1u);
    EXPECT_NE(fake.Notices()[0].find(c.warning), std::string::npos) << fake.Notices()[0];
  }
  EXPECT_FALSE(fake.own_files.count(std::string(kIntentLogFile)));
  EXPECT_TRUE(fake.Commands().empty());
  // Done once: a second roll forward finds nothing to do.
  Roll();
  EXPECT_EQ(*fake.File("FILE.IDX"), std::string(kSeed) + c.index);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RollForwardCaseTest,
    ::testing::Values(
        Case{"WholeRecords", [](RollForwardTest&) {}, "A.ZIP\r\nB.ZIP\r\n", true, ""},
        Case{"TornLastRecordIsCutBack",
             [](RollForwardTest& t) {
               const std::string list = *t.fake.File("FILE.LST");
               t.fake.SetFile("FILE.LST", list.substr(0, list.size() - 9));
             },
             "A.ZIP\r\n", false, ""},
        Case{"NamesWrittenWhole", [](RollForwardTest& t) { t.NamesStarted("A.ZIP\r\nB.ZIP\r\n"); },
             "A.ZIP\r\nB.ZIP\r\n", true, ""},
        Case{"NamesCutShortAreCompleted",
             [](RollForwardTest& t) { t.NamesStarted("A.ZIP\r\nB.Z"); }, "A.ZIP\r\nB.ZIP\r\n", true,
             ""},
        Case{"DroppedEntry", [](RollForwardTest& t) { t.log.Drop(t.fake, 2); }, "A.ZIP\r\n", true,
             ""},
        Case{"FileReplacedSince",
             [](RollForwardTest& t) { t.fake.SetFile("C:\\ZIPS\\B.ZIP", "another upload"); },
             "A.ZIP\r\n", true, "(B.ZIP)"},
        Case{"RecordChangedSince",
             [](RollForwardTest& t) {
               std::string list = *t.fake.File("FILE.LST");
               list[2] = 'X';
               t.fake.SetFile("FILE.LST", list);
             },
             "B.ZIP\r\n", true, "(A.ZIP)"},
        Case{"IndexChangedSince", [](RollForwardTest& t) { t.NamesStarted("EDITED.ZIP\r\n"); },
             "EDITED.ZIP\r\n", true, "(A.ZIP, B.ZIP)"},
        Case{"GarbledLine",
             [](RollForwardTest& t) {
               std::string text = t.Log();
               text[text.rfind("B.ZIP")] = 'X';  // the second entry no longer checks
               t.SetLog(text);
             },
             "A.ZIP\r\n", true, "is damaged"},
        Case{"AnotherVersion",
             [](RollForwardTest& t) { t.SetLog("quillar-pending 9\n" + t.Log().substr(18)); }, "",
             true, "not written by this version"}),
    [](const auto& info) { return std::string(info.param.what); });

// A log can make the program write only where the configuration lets it: a copy into
// COPYDIR is made again when it is missing, a copy anywhere else is never made, and a line
// that would turn into a redirection is no entry.
TEST_F(RollForwardTest, CopiesOnlyIntoTheConfiguredDirectory) {
  Listed("C.ZIP", "C:\\COPY\\C.ZIP");
  Listed("D.ZIP", "C:\\ELSEWHERE\\D.ZIP");
  fake.on_command = [this](std::string_view line) {
    if (line == "COPY C:\\ZIPS\\C.ZIP C:\\COPY > nul < nul") {
      fake.SetFile("C:\\COPY\\C.ZIP", *fake.File("C:\\ZIPS\\C.ZIP"));
    }
  };
  Roll();
  EXPECT_EQ(*fake.File("FILE.IDX"), std::string(kSeed) + "A.ZIP\r\nB.ZIP\r\nC.ZIP\r\n");
  EXPECT_EQ(fake.Commands(), std::vector<std::string>{"COPY C:\\ZIPS\\C.ZIP C:\\COPY > nul < nul"});
  ASSERT_EQ(fake.Notices().size(), 1u);
  EXPECT_NE(fake.Notices()[0].find("(D.ZIP)"), std::string::npos) << fake.Notices()[0];

  IntentEntry entry;
  entry.name = "E.ZIP";
  entry.path = "C:\\ZIPS\\E.ZIP>C:\\EVIL";
  entry.copy = "C:\\COPY\\E.ZIP";
  entry.identity = FileIdentity{};
  IntentLog other;
  other.Describe(fake, entry);
  fake.SetFile("FILE.IDX", kSeed);
  Roll();
  EXPECT_EQ(*fake.File("FILE.IDX"), kSeed);
  EXPECT_EQ(fake.Commands().size(), 1u);
  EXPECT_NE(fake.Notices().back().find("is damaged"), std::string::npos) << fake.Notices().back();
}

// The checks of the log are zlib's CRC-32, whichever library computes them: a log that an
// earlier version left when it was killed must still read, and a record's check is the same
// whether taken over its bytes or over its lines.
TEST(IntentLogChecks, AreTheCrcOfZlibOverTheBytesAndTheLines) {
  EXPECT_EQ(RecordCheck(std::string_view("123456789")), 0xCBF43926u);
  const std::string record = RollForwardTest::RecordOf("A.ZIP");
  EXPECT_EQ(RecordCheck(record), 0xFDCF1955u);
  EXPECT_EQ(RecordCheck({"A.ZIP          5  01-01-95  About A.ZIP", std::string(31, ' ') + "| "}),
            0xFDCF1955u);
  EXPECT_EQ(RecordCheck(std::vector<std::string>{}), 0u);
  EXPECT_EQ(FormatDropLine(7), "D 7 ~a5eb7da3");
  EXPECT_EQ(FormatNamesLine(2, 14), "N 2 14 ~c0d76076");
}

}  // namespace
}  // namespace quillar
