/*
 * Checks the verdicts of TestZip and TestArj from three sides: against a table kept with the real
 * cases, against the exit status of the host's unzip, and against verdicts written into the tests.
 * The comparison with unzip runs over the real ZIP files and over copies of one small archive,
 * built afresh for each test and then altered at offsets taken from its own headers. Since unzip's
 * status is reduced to pass or fail there, verdicts are folded the same way before the two are
 * compared. Tests that use the real cases call QUILLAR_NEED_REALCASES before they touch them.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "archiver_fixture.h"
#include "platform/archivers/arj/arj_adapter.h"
#include "platform/archivers/zip/zip_integrity.h"

namespace quillar {
namespace {

// An archive that could not be tested counts as passing: only a verdict of damage, or a missing
// tool, fails here.
bool Passes(Verdict verdict) { return verdict == Verdict::kSound || verdict == Verdict::kUntested; }

// unzip's own verdict, run the plain way: 0 and 1 pass.
int UnzipStatus(const std::filesystem::path& archive) {
  // Standard input comes from /dev/null so that a password prompt cannot hold up the run. The path
  // stands in single quotes, so it must not contain one itself.
  std::string command = "unzip -tqq '" + archive.string() + "' </dev/null >/dev/null 2>&1";
  int status = std::system(command.c_str());
  // A shell ended by a signal has no exit status; -1 is neither 0 nor 1, so it counts as a
  // failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One row of the table. Only "good" and "bad" are compared with a verdict; any other word merely
// requires that the tool was there.
struct Expected {
  std::string file;
  std::string verdict;
};

// Takes the first two tab-separated fields of each row and ignores further columns, blank lines
// and lines starting with '#'. A table that cannot be opened gives no rows rather than an error.
std::vector<Expected> SourcesTable() {
  std::ifstream in(RealCase("SOURCES.tsv"));
  std::vector<Expected> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Expected row;
    std::getline(fields, row.file, '\t');
    std::getline(fields, row.verdict, '\t');
    rows.push_back(row);
  }
  return rows;
}

std::string Lower(std::string text) {
  // Through unsigned char, because std::tolower is undefined for negative values other than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(ArchiveVerdicts, EveryRealZipAndArjGetsItsExpectedVerdict) {
  QUILLAR_NEED_REALCASES();
  ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests());
  int checked = 0;
  for (const Expected& row : SourcesTable()) {
    std::string name = Lower(row.file);
    bool zip = name.ends_with(".zip");
    bool arj = name.ends_with(".arj");
    if (!zip && !arj) continue;
    ++checked;
    TestReport report =
        zip ? TestZip(RealCase(row.file), tools) : TestArj(RealCase(row.file), tools);
    ASSERT_NE(report.verdict, Verdict::kToolMissing) << row.file;
    if (row.verdict == "good") {
      EXPECT_TRUE(Passes(report.verdict)) << row.file << ": " << report.reason;
    } else if (row.verdict == "bad") {
      EXPECT_EQ(report.verdict, Verdict::kDamaged) << row.file;
    }
  }
  // Without this an empty or unreadable table would let the test pass with nothing compared.
  EXPECT_GT(checked, 0);
}

TEST(ArchiveVerdicts, UnreadableMembersAreUntestedNotDamaged) {
  QUILLAR_NEED_REALCASES();
  ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests());
  for (const char* file : {"zip-legacy/sc-zipcrypto.zip", "zip-other/cc-compress-692-zstd.zip"}) {
    TestReport report = TestZip(RealCase(file), tools);
    EXPECT_EQ(report.verdict, Verdict::kUntested) << file;
    // The verdict alone passes, so the warnings are what tells the user that something was not
    // read.
    EXPECT_FALSE(report.warnings.empty()) << file;
  }
  TestReport garbled = TestArj(RealCase("arj/sc-Arj.encrypted.arj"), tools);
  EXPECT_EQ(garbled.verdict, Verdict::kUntested);
}

// The offset of each local header and its data in a ZIP file.
struct LocalMember {
  std::size_t header;
  std::size_t data;
  std::size_t size;
};

// Finds members by scanning for the local header signature, not through the central directory, so
// chance signature bytes inside data would count as well. Each header found must be complete, as
// the fields are read without a bounds check.
std::vector<LocalMember> LocalMembers(const std::string& bytes) {
  // Little-endian: bytes 1E 00 give 30, bytes 00 01 give 256.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  std::vector<LocalMember> members;
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
       at = bytes.find("PK\x03\x04", at + 4)) {
    std::size_t size = u16(at + 18) | u16(at + 20) << 16;
    // The fixed header is 30 bytes, followed by the name and the extra field. A header at 0 with
    // the 11-byte name FILE_ID.DIZ and no extra field has its data at 41.
    members.push_back({at, at + 30 + u16(at + 26) + u16(at + 28), size});
  }
  return members;
}

class Differential : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Line " + std::to_string(i) + " of the readme text.\n";
    scratch_.Write("src/README.TXT", text);
    scratch_.Write("src/FILE_ID.DIZ", "A sample upload\r\nfor the differential test\r\n");
    std::string noise;
    unsigned seed = 12345;
    // The fixed seed gives the same bytes in every run, and unsigned overflow simply wraps. Such
    // noise hardly compresses, unlike the repeated lines of README.TXT.
    for (int i = 0; i < 4000; ++i) {
      seed = seed * 1103515245 + 12345;
      noise.push_back(static_cast<char>(seed >> 16));
    }
    scratch_.Write("src/DATA.BIN", noise);
    // The order of the names fixes the member indexes used by the tests: 0 is FILE_ID.DIZ, 1 is
    // README.TXT, 2 is DATA.BIN.
    testing::Sh("cd '" + (scratch_ / "src").string() +
                "' && zip -q -X ../BASE.ZIP FILE_ID.DIZ README.TXT DATA.BIN");
    base_ = ReadBytes(scratch_ / "BASE.ZIP");
  }

  void Make(const std::string& name, const std::string& bytes) {
    WriteBytes(scratch_ / name, bytes);
    cases_.push_back(name);
  }

  // Works on a copy, so each case has one changed byte. XOR with a non-zero value cannot leave the
  // byte as it was, and at() throws if the offset is out of range.
  std::string Flipped(std::size_t at) const {
    std::string bytes = base_;
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x41);
    return bytes;
  }

  testing::Scratch scratch_;
  std::string base_;
  std::vector<std::string> cases_;
};

TEST_F(Differential, LibzipFirstAgreesWithUnzip) {
  std::vector<LocalMember> members = LocalMembers(base_);
  ASSERT_EQ(members.size(), 3u);
  std::size_t central = base_.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);

  Make("SOUND.ZIP", base_);
  Make("DATA1.ZIP", Flipped(members[1].data + 40));   // inside README.TXT's deflate data
  Make("DATA2.ZIP", Flipped(members[2].data + 100));  // inside DATA.BIN
  Make("LCRC.ZIP", Flipped(members[0].header + 14));  // local header CRC
  Make("LSIG.ZIP", Flipped(members[1].header + 1));   // local header signature
  Make("CSIG.ZIP", Flipped(central + 1));             // central header signature
  Make("CCRC.ZIP", Flipped(central + 16));            // central header CRC
  // The end record is 22 bytes when the archive has no comment, so this changes its second byte.
  Make("EOCD.ZIP", Flipped(base_.size() - 22 + 1));   // end record signature
  // The cuts fall inside the first local header, inside README.TXT's data, before the third
  // member, before the central directory, inside its first header, before the end record, and one
  // byte short of the whole.
  for (std::size_t cut : {std::size_t{10}, members[1].data + 5, members[2].header, central,
                          central + 30, base_.size() - 22, base_.size() - 1}) {
    Make("CUT" + std::to_string(cut) + ".ZIP", base_.substr(0, cut));
  }
  Make("TEXT.ZIP", "This is not an archive at all.\r\nJust text.\r\n");
  // Bytes put in front leave every offset recorded in the archive 64 too low.
  Make("JUNK.ZIP", std::string(64, 'J') + base_);

  ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests());
  for (const std::string& name : cases_) {
    std::filesystem::path archive = scratch_ / name;
    int unzip = UnzipStatus(archive);
    TestReport ours = TestZip(archive, tools);
    // Status 1 means that unzip finished with warnings only, so it passes like 0.
    EXPECT_EQ(Passes(ours.verdict), unzip == 0 || unzip == 1)
        << name << ": ours " << static_cast<int>(ours.verdict) << " (" << ours.reason
        << "), unzip status " << unzip;
  }
}

TEST(RealZipDifferential, AgreesWithUnzipWhereUnzipCanTell) {
  QUILLAR_NEED_REALCASES();
  ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests());
  for (const Expected& row : SourcesTable()) {
    if (!Lower(row.file).ends_with(".zip")) continue;
    int unzip = UnzipStatus(RealCase(row.file));
    // 81: a method unzip lacks (Reduce, zstd); 5 and 82: no password for encrypted members.
    if (unzip == 81 || unzip == 82 || unzip == 5) continue;
    TestReport ours = TestZip(RealCase(row.file), tools);
    EXPECT_EQ(Passes(ours.verdict), unzip == 0 || unzip == 1) << row.file << ": " << ours.reason;
  }
}

TEST_F(Differential, ASoundDeflateArchiveNeedsNoHostProgram) {
  ArchiverTools tools;  // neither unzip nor arj
  EXPECT_EQ(TestZip(scratch_ / "BASE.ZIP", tools).verdict, Verdict::kSound);
  // Member 1 is README.TXT, so the damage must be found by decoding in process, with no unzip to
  // ask.
  WriteBytes(scratch_ / "BAD.ZIP", Flipped(LocalMembers(base_)[1].data + 40));
  EXPECT_EQ(TestZip(scratch_ / "BAD.ZIP", tools).verdict, Verdict::kDamaged);
  // Cut before its end record, or not a ZIP at all: damaged without asking unzip.
  WriteBytes(scratch_ / "CUT.ZIP", base_.substr(0, base_.size() / 2));
  EXPECT_EQ(TestZip(scratch_ / "CUT.ZIP", tools).verdict, Verdict::kDamaged);
  WriteBytes(scratch_ / "TEXT.ZIP", "plain text\r\n");
  EXPECT_EQ(TestZip(scratch_ / "TEXT.ZIP", tools).verdict, Verdict::kDamaged);
  // A Shrink member needs unzip: without it the test cannot be made.
  QUILLAR_NEED_REALCASES();
  EXPECT_EQ(TestZip(RealCase("zip-legacy/cc-SHRUNK.ZIP"), tools).verdict, Verdict::kToolMissing);
}

TEST(ArchiveVerdicts, WhatUnzipsStatusMeansForAMemberOnlyItReads) {
  QUILLAR_NEED_REALCASES();
  // A stand-in unzip with a fixed status, for the Shrink members of a sound archive.
  testing::Scratch scratch;
  // The script is the body of the shell script that plays unzip; the archive stays the same, so
  // only the script's ending can change the verdict.
  struct Case {
    const char* script;
    Verdict expected;
  };
  const Case cases[] = {
      {"exit 0", Verdict::kSound},        {"exit 1", Verdict::kSound},
      {"exit 2", Verdict::kDamaged},      {"exit 3", Verdict::kDamaged},
      {"exit 81", Verdict::kUntested},    {"exit 82", Verdict::kUntested},
      {"exit 11", Verdict::kUntested},    {"sleep 30", Verdict::kUntested},
      {"kill -9 $$", Verdict::kUntested},
  };
  for (const Case& c : cases) {
    scratch.Write("unzip", std::string("#!/bin/sh\n") + c.script + "\n");
    std::filesystem::permissions(scratch / "unzip", std::filesystem::perms::owner_all);
    ArchiverTools tools;
    tools.unzip = scratch / "unzip";
    // Short enough that "sleep 30" runs into the limit, which must leave the archive untested, not
    // damaged.
    tools.timeout_seconds = 1;
    EXPECT_EQ(TestZip(RealCase("zip-legacy/cc-SHRUNK.ZIP"), tools).verdict, c.expected) << c.script;
  }
}

TEST(ArchiveVerdicts, ArchiveNamesAreNeverTakenAsPatterns) {
  QUILLAR_NEED_REALCASES();
  // unzip and arj would open XA.* for "X[AB].*"; the damaged twin must not be the one tested.
  testing::Scratch scratch;
  std::filesystem::copy_file(RealCase("zip-legacy/cc-SHRUNK.ZIP"), scratch / "x[ab].zip");
  scratch.Write("xa.zip", "damaged");
  std::filesystem::copy_file(RealCase("arj/sc-Arj.store.arj"), scratch / "y[ab].arj");
  scratch.Write("ya.arj", "damaged");
  ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests());
  EXPECT_EQ(TestZip(scratch / "x[ab].zip", tools).verdict, Verdict::kSound);
  EXPECT_EQ(TestArj(scratch / "y[ab].arj", tools).verdict, Verdict::kSound);
  // Shows that the twins do fail when tested by their own names, so the sound verdicts above
  // cannot have come from them.
  EXPECT_EQ(TestZip(scratch / "xa.zip", tools).verdict, Verdict::kDamaged);
  EXPECT_EQ(TestArj(scratch / "ya.arj", tools).verdict, Verdict::kDamaged);
}

TEST(ArchiveVerdicts, AnInProcessTestBeyondTheTimeLimitLeavesTheArchiveUntested) {
  testing::Scratch scratch;
  testing::Sh("cd '" + scratch.path().string() +
              "' && python3 -c \"import zipfile; z = zipfile.ZipFile('BIG.ZIP', 'w', "
              "zipfile.ZIP_DEFLATED); z.writestr('ZERO.BIN', bytes(8 << 20)); z.close()\"");
  ArchiverTools tools;
  // With no time allowed and no unzip set, the 8 MiB member cannot be decoded within the limit.
  tools.timeout_seconds = 0;
  TestReport report = TestZip(scratch / "BIG.ZIP", tools);
  EXPECT_EQ(report.verdict, Verdict::kUntested);
  // The same archive passes with time enough, so the limit alone made it untested.
  tools.timeout_seconds = 60;
  EXPECT_EQ(TestZip(scratch / "BIG.ZIP", tools).verdict, Verdict::kSound);
}

TEST(ArchiveVerdicts, EmptyFilesAndDirectoriesAreNotArchives) {
  testing::Scratch scratch;
  scratch.Write("EMPTY.ZIP", "");
  scratch.MakeDirectory("DIR.ZIP");
  ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests());
  // An empty file, a directory and a missing path each give an ordinary damaged verdict, not an
  // untested one.
  EXPECT_EQ(TestZip(scratch / "EMPTY.ZIP", tools).verdict, Verdict::kDamaged);
  EXPECT_EQ(TestZip(scratch / "DIR.ZIP", tools).verdict, Verdict::kDamaged);
  EXPECT_EQ(TestZip(scratch / "MISSING.ZIP", tools).verdict, Verdict::kDamaged);
}

}  // namespace
}  // namespace quillar
