// The lines of the identities kept beside FILE.IDX: what a line must hold to name a file, and
// fields that a later version adds behind the name, which are ignored.
#include "run/listed_identities.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/archivers/content_digest.h"
#include "platform/interfaces/failure.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

struct LineCase {
  const char* line;
  const char* name;  // nullptr: the line names no file
};

class ListedLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListedLineTest, ReadsTheNameAndIdentity) {
  const LineCase& c = GetParam();
  const auto read = ParseListedLine(c.line);
  if (c.name == nullptr) {
    EXPECT_FALSE(read) << c.line;
    return;
  }
  ASSERT_TRUE(read) << c.line;
  EXPECT_EQ(read->first, c.name);
  EXPECT_EQ(read->second, (FileIdentity{64768, 12, 345, 1700000000123456789, {}}));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ListedLineTest,
    ::testing::Values(LineCase{"64768 12 345 1700000000123456789 UTIL.ZIP", "UTIL.ZIP"},
                      LineCase{"64768 12 345 1700000000123456789 UTIL.ZIP sha256:9f86d081",
                               "UTIL.ZIP"},
                      LineCase{"64768 12 345 1700000000123456789 UTIL.ZIP a b c", "UTIL.ZIP"},
                      LineCase{"64768 12 345 1700000000123456789 ", nullptr},
                      LineCase{"64768 12 345 1700000000123456789  UTIL.ZIP", nullptr},
                      LineCase{"64768 12 345", nullptr}, LineCase{"UTIL.ZIP", nullptr}));

TEST(ListedLine, FormatReadsBack) {
  const FileIdentity identity{1, 2, 3, -4, {}};
  const auto read = ParseListedLine(FormatListedLine("A.ZIP", identity));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first, "A.ZIP");
  EXPECT_EQ(read->second, identity);
}

Sha256 DigestOf(int n) { return Sha256Of(std::to_string(n)); }

// The digest behind the name: read only in its own form, so an older or damaged field leaves
// the line a plain identity.
TEST(ListedLine, DigestReadsBackAndOnlyInItsForm) {
  const std::string hex = DigestHex(DigestOf(1));
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string line;
    bool digest;
  } cases[] = {
      {"1 2 3 4 A.ZIP sha256=" + hex, true},
      {"1 2 3 4 A.ZIP x=1 sha256=" + hex + " y=2", true},
      {"1 2 3 4 A.ZIP sha256=" + upper, false},
      {"1 2 3 4 A.ZIP sha256=" + hex.substr(1), false},
      {"1 2 3 4 A.ZIP sha256=" + hex + "0", false},
      {"1 2 3 4 A.ZIPsha256=" + hex, false},
      {"1 2 3 4 A.ZIP", false},
  };
  for (const Case& c : cases) {
    const auto read = ParseListedLine(c.line);
    ASSERT_TRUE(read) << c.line;
    EXPECT_EQ(read->first, c.digest || c.line.find("ZIPsha") == std::string::npos
                               ? "A.ZIP"
                               : "A.ZIPsha256=" + hex)
        << c.line;
    EXPECT_EQ(read->second.sha256.has_value(), c.digest) << c.line;
    if (c.digest) {
      EXPECT_EQ(*read->second.sha256, DigestOf(1)) << c.line;
    }
  }
  FileIdentity with{1, 2, 3, 4, DigestOf(1)};
  EXPECT_EQ(FormatListedLine("A.ZIP", with), "1 2 3 4 A.ZIP sha256=" + hex);
}

TEST(ContentDigest, IsTheSha256OfTheBytes) {
  EXPECT_EQ(DigestHex(Sha256Of("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(DigestHex(Sha256Of("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(DigestFromHex(DigestHex(DigestOf(7))), DigestOf(7));
}

// What the records of a name tell of a file found under it, the file being another one
// than any recorded (inode 9) unless said.
TEST(JudgeByRecords, JudgesAFileByTheBytesRecordedUnderItsName) {
  const std::optional<Sha256> none, same = DigestOf(1), other = DigestOf(2), third = DigestOf(3);
  const auto record = [](std::optional<Sha256> sha256) { return FileIdentity{1, 2, 3, 4, sha256}; };
  struct Case {
    const char* what;
    std::vector<FileIdentity> records;
    FileIdentity found;
    Listing listing;
  } cases[] = {
      {"no record", {}, {1, 9, 3, 4, same}, Listing::kUnknown},
      {"recorded without bytes", {record(none)}, {1, 9, 3, 4, other}, Listing::kUnknown},
      {"same bytes", {record(same)}, {1, 9, 3, 4, same}, Listing::kSameBytes},
      {"other bytes", {record(same)}, {1, 9, 3, 4, other}, Listing::kOtherBytes},
      {"other than each", {record(same), record(third)}, {1, 9, 3, 4, other}, Listing::kOtherBytes},
      {"one of several", {record(third), record(same)}, {1, 9, 3, 4, same}, Listing::kSameBytes},
      {"a record without bytes beside",
       {record(same), record(none)},
       {1, 9, 3, 4, other},
       Listing::kUnknown},
      {"found file not hashed", {record(same)}, {1, 9, 3, 4, none}, Listing::kUnknown},
      {"the very file, bytes aside", {record(same)}, {1, 2, 3, 4, other}, Listing::kThisFile},
      {"the very file after a copy of its bytes",
       {FileIdentity{1, 5, 3, 4, same}, record(same)},
       {1, 2, 3, 4, same},
       Listing::kThisFile},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeByRecords(c.records, c.found), c.listing) << c.what;
}

// The table holds offsets, not lines: what it answers must be what a plain reading of every
// line answers, for names recorded many times, lines without digests or with damaged ones,
// lines that name no file, a torn last line, and the run's own records after the reading.
TEST(ListedIdentities, TheTableAgreesWithAPlainMapOfTheLines) {
  std::mt19937 random(23);
  const std::vector<std::string> names = {"A.ZIP", "B.ZIP", "C.ARJ", "LONGNAME.ZIP", "X", "Y.Y"};
  std::string text;
  for (int i = 0; i < 400; ++i) {
    const std::string& name = names[random() % names.size()];
    FileIdentity identity{random() % 3, random() % 50, random() % 9, int(random() % 5) - 2, {}};
    const unsigned kind = random() % 8;
    if (kind < 5) identity.sha256 = DigestOf(static_cast<int>(random() % 12));
    std::string line = FormatListedLine(name, identity);
    if (kind == 5) line += " later=field";
    if (kind == 6) line = "not a line " + name;
    if (kind == 7) line = "";
    text += line + "\n";
  }
  text += "1 2 3 4 A.ZIP sha256=" + DigestHex(DigestOf(99));  // torn by a kill: no line

  // The plain answer: every whole line parsed, in order.
  std::vector<std::pair<std::string, FileIdentity>> plain;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    if (auto read = ParseListedLine(text.substr(start, end - start))) plain.push_back(*read);
  }
  const auto plain_records = [&](const std::string& name) {
    std::vector<FileIdentity> records;
    for (const auto& [n, identity] : plain) {
      if (n == name) records.push_back(identity);
    }
    return records;
  };
  const auto plain_other = [&](const std::string& name, const Sha256& sha256) {
    std::optional<std::string> other;
    for (const auto& [n, identity] : plain) {
      if (!other && identity.sha256 == sha256 && n != name) other = n;
    }
    return other;
  };
  const auto same = [](const std::vector<FileIdentity>& a, const std::vector<FileIdentity>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i]) || a[i].sha256 != b[i].sha256) return false;
    }
    return true;
  };

  // Read in place in batches of several sizes, read ahead on a thread of its own, and read
  // whole through the platform's lines.
  const struct {
    std::size_t batch;
    bool ahead;
    bool in_place;
  } readings[] = {{1, false, true}, {3, false, true},  {1000, false, true},
                  {3, true, true},  {1, false, false}, {1, true, false}};
  for (const auto& reading : readings) {
    SCOPED_TRACE(std::to_string(reading.batch) + (reading.ahead ? " ahead" : "") +
                 (reading.in_place ? " in place" : " whole"));
    FakePlatform platform;
    platform.scan_batch = reading.batch;
    platform.own_files[std::string(kListedIdentitiesFile)] = text;
    const auto make = [&] {
      return reading.in_place ? std::make_unique<ListedIdentities>(platform, nullptr)
                              : std::make_unique<ListedIdentities>(platform);
    };
    const std::unique_ptr<ListedIdentities> listed = make();
    if (reading.ahead) listed->ReadAhead();
    for (const std::string& name : names) {
      EXPECT_TRUE(same(listed->RecordsOf(name), plain_records(name))) << name;
    }
    EXPECT_TRUE(listed->RecordsOf("NONE.ZIP").empty());
    for (int n = 0; n < 13; ++n) {
      // Asked as a name that has the bytes and as one that has none: A.ZIP is never the
      // answer for A.ZIP itself.
      EXPECT_EQ(listed->NoteBytes("A.ZIP", DigestOf(n)), plain_other("A.ZIP", DigestOf(n))) << n;
    }
    // The torn line's bytes are nobody's; once noted, they are the name's that noted them,
    // and stay so for that name itself; a second name with them is named after the first.
    EXPECT_EQ(listed->NoteBytes("D.ZIP", DigestOf(99)), std::nullopt);
    EXPECT_EQ(listed->NoteBytes("D.ZIP", DigestOf(99)), std::nullopt);
    EXPECT_EQ(listed->NoteBytes("NEW.ZIP", DigestOf(99)), "D.ZIP");
    EXPECT_EQ(listed->NoteBytes("D.ZIP", DigestOf(99)), "NEW.ZIP");
    EXPECT_EQ(listed->NoteBytes("THIRD.ZIP", DigestOf(99)), "D.ZIP");

    // The run's own records count from now on, after those of the file.
    const FileIdentity mine{7, 7, 7, 7, DigestOf(50)};
    listed->Record(platform, "B.ZIP", mine);
    std::vector<FileIdentity> expected = plain_records("B.ZIP");
    expected.push_back(mine);
    EXPECT_TRUE(same(listed->RecordsOf("B.ZIP"), expected));
    // A second reading of the whole file, appended to, gives the same.
    const std::unique_ptr<ListedIdentities> again = make();
    EXPECT_TRUE(same(again->RecordsOf("B.ZIP"), expected));
  }
}

// A reading ahead that fails answers nothing: the first question reads the file again and
// fails as it does, and answers once the file can be read.
TEST(ListedIdentities, AReadingAheadThatFailsIsMadeAgainAtTheFirstQuestion) {
  FakePlatform platform;
  platform.own_files[std::string(kListedIdentitiesFile)] =
      FormatListedLine("A.ZIP", FileIdentity{1, 2, 3, 4, {}}) + "\n";
  platform.FailOn("ReadOwnLines", kListedIdentitiesFile, 2);
  ListedIdentities listed(platform, nullptr);
  listed.ReadAhead();
  EXPECT_THROW(listed.RecordsOf("A.ZIP"), Failure);
  EXPECT_EQ(listed.RecordsOf("A.ZIP").size(), 1u);
}

// The digests handed down tell an archive's bytes; without them none is told.
TEST(ListedIdentities, TheBytesOfAFileAreThoseTheDigestsTell) {
  FakePlatform platform;
  platform.SetFile("C:\\ZIPS\\A.ZIP", "archive bytes");
  platform.tells_digests = true;
  ListedIdentities told(platform, &platform);
  const std::optional<FileIdentity> identity = told.IdentifyWithBytes(platform, "C:\\ZIPS\\A.ZIP");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->sha256, Sha256Of("archive bytes"));
  ListedIdentities untold(platform);
  ASSERT_TRUE(untold.IdentifyWithBytes(platform, "C:\\ZIPS\\A.ZIP"));
  EXPECT_EQ(untold.IdentifyWithBytes(platform, "C:\\ZIPS\\A.ZIP")->sha256, std::nullopt);
  EXPECT_EQ(told.IdentifyWithBytes(platform, "C:\\ZIPS\\B.ZIP"), std::nullopt);
}

// A name recorded before the table is read is read with it, not counted twice.
TEST(ListedIdentities, RecordsBeforeTheFirstQuestionCountOnce) {
  FakePlatform platform;
  ListedIdentities listed(platform, nullptr);
  listed.RecordAll(platform, {{"A.ZIP", FileIdentity{1, 2, 3, 4, {}}}});
  EXPECT_EQ(listed.RecordsOf("A.ZIP").size(), 1u);
  listed.Record(platform, "A.ZIP", FileIdentity{1, 3, 3, 4, {}});
  EXPECT_EQ(listed.RecordsOf("A.ZIP").size(), 2u);
}

}  // namespace
}  // namespace quillar
