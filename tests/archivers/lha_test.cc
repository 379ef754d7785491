// The LHA reader against lhasa and 7z on archives jlha makes, on damaged copies of them, and
// on the cases where lhasa's own status is no verdict.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "archiver_fixture.h"
#include "platform/archivers/archivers.h"
#include "platform/archivers/other/lha_adapter.h"
#include "support/old_archives.h"

namespace quillar {
namespace {

using testing::OldMember;
using testing::StoredLzh;

// Gives the exit code of a shell command, or -1 when the shell itself did not exit normally. A
// program the shell cannot find gives 127, so callers that compare with 0 take an absent tool as a
// failure. Input comes from /dev/null so that a tool that asks a question meets end of file
// instead of hanging the test.
int Status(const std::string& command) {
  const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps spaces and dollar signs from the shell; the path itself must hold no single quote.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Some 20 KB that the methods compress, but not to nothing.
std::string Filler() {
  // The fixed seed and wrapping unsigned arithmetic give the same text on each run. A word adds at
  // most 8 bytes, so the result is 20000 to 20007 bytes long.
  std::string text;
  unsigned seed = 7;
  while (text.size() < 20000) {
    seed = seed * 1103515245 + 12345;
    text += "word" + std::to_string((seed >> 16) % 97) + (seed % 5 == 0 ? "\r\n" : " ");
  }
  return text;
}

class LhaTest : public ArchiverFixture {
 protected:
  // An archive made by jlha with a method switch ("z" stores, "o5" to "o7") and a header
  // level, holding FILE_ID.DIZ and DATA.TXT.
  std::filesystem::path Made(const std::string& name, const std::string& method, int level) {
    // The source directory is named after the archive, so a test that calls this more than once
    // needs a new name each time.
    const std::filesystem::path source = scratch_ / ("src-" + name);
    std::filesystem::create_directory(source);
    WriteBytes(source / "FILE_ID.DIZ", kDiz);
    WriteBytes(source / "DATA.TXT", Filler());
    const std::filesystem::path archive = scratch_ / name;
    // Method "o5" with level 1 gives the switch "ao51q". The cd lets the members be named without
    // a directory part.
    testing::Sh("cd " + Quoted(source) + " && jlha a" + method + std::to_string(level) + "q " +
                Quoted(archive) + " FILE_ID.DIZ DATA.TXT >/dev/null 2>&1");
    return archive;
  }
  // lhasa and 7z together: either one finding fault is damage (lhasa alone passes a broken
  // header, see below).
  static bool ReferencesSayDamaged(const std::filesystem::path& archive) {
    // 7z runs only when lhasa exits with 0.
    return Status("lhasa t " + Quoted(archive)) != 0 || Status("7z t " + Quoted(archive)) != 0;
  }
  const std::string kDiz = "An LZH description\r\nSecond line\r\n";
};

struct Damage {
  const char* name;
  // Takes the bytes by value, so each damage starts from the caller's unchanged archive.
  std::string (*apply)(std::string);
};

const Damage kDamages[] = {
    {"intact", [](std::string b) { return b; }},
    {"cut in the second member", [](std::string b) { return b.substr(0, b.size() * 2 / 3); }},
    {"flipped byte in the data",
     [](std::string b) {
       // XOR with a nonzero value is sure to change the byte. In the archives from Made, DATA.TXT
       // comes second and is far larger than the 33-byte FILE_ID.DIZ, so this position falls in
       // its data.
       b[b.size() * 3 / 4] ^= 0x5A;
       return b;
     }},
    {"zeros over the tail",
     [](std::string b) {
       // The length stays the same: of 1000 bytes, 800 to 999 become zero.
       std::fill(b.begin() + static_cast<std::ptrdiff_t>(b.size() * 4 / 5), b.end(), '\0');
       return b;
     }},
    {"junk after the end", [](std::string b) { return b + "junk data!!!!"; }},
};

// Crosses six method and header level pairs with every damage. The expected verdict is not written
// down per damage but asked of the reference tools for each copy; copies they pass are also
// extracted, and the bytes compared.
TEST_F(LhaTest, VerdictsAndBytesAgreeWithLhasaAnd7z) {
  struct Made {
    const char* method;
    int level;
  } const kinds[] = {{"z", 0}, {"o5", 1}, {"o6", 2}, {"o7", 0}, {"o5", 2}, {"o7", 1}};
  int index = 0;
  for (const Made& kind : kinds) {
    // The local struct Made hides the fixture's method of that name, hence this->.
    const std::filesystem::path original =
        this->Made("M" + std::to_string(index++) + ".LZH", kind.method, kind.level);
    const std::string bytes = ReadBytes(original);
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(std::string(kind.method) + " level " + std::to_string(kind.level) + ", " +
                   damage.name);
      const std::filesystem::path copy = scratch_ / "COPY.LZH";
      WriteBytes(copy, damage.apply(bytes));
      const bool damaged = ReferencesSayDamaged(copy);
      const TestReport report = TestLha(copy, Tools());
      EXPECT_EQ(report.verdict, damaged ? Verdict::kDamaged : Verdict::kSound) << report.reason;
      if (damaged) continue;
      // Removes what the previous round extracted, so that the comparison below cannot pass on an
      // old file.
      std::filesystem::remove(work() / "FILE_ID.DIZ");
      // The C: root stands for scratch_, and extracted files land in work().
      EXPECT_EQ(Run(&RunLha, {"e", "C:\\" + copy.filename().string(), "FILE_ID.DIZ"}), 0)
          << out_.text();
      testing::Sh("lhasa pq " + Quoted(copy) + " file_id.diz > " + Quoted(scratch_ / "p.out"));
      EXPECT_EQ(ReadBytes(work() / "FILE_ID.DIZ"), ReadBytes(scratch_ / "p.out"));
      // Comparing with the known text as well catches the case where both readers give the same
      // wrong or empty output.
      EXPECT_EQ(ReadBytes(work() / "FILE_ID.DIZ"), kDiz);
    }
  }
}

// lhasa exits 0 here, so its status alone would pass each of them.
TEST_F(LhaTest, WhereLhasaSaysNothingTheReaderFindsTheFault) {
  std::string two = StoredLzh({{"FILE_ID.DIZ", "one\r\n"}, {"DATA.TXT", "two"}});
  std::string broken_header = two;
  // The one-member archive without its end byte is as long as the first member, which is where the
  // second header starts. Two bytes on, past the header's length and checksum, the method name
  // begins: its '-' (0x2D) becomes 'x' (0x78), and the checksum no longer fits.
  broken_header[StoredLzh({{"FILE_ID.DIZ", "one\r\n"}}).size() - 1 + 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"plain text", "This is no archive at all.\r\n"},
      {"a broken second header", broken_header},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = scratch_ / "X.LZH";
    WriteBytes(file, c.bytes);
    // Pins the premise of the test: should lhasa begin to report one of these, this line fails.
    EXPECT_EQ(Status("lhasa t " + Quoted(file)), 0);
    EXPECT_EQ(TestLha(file, Tools()).verdict, Verdict::kDamaged);
    EXPECT_EQ(Run(&RunLha, {"t", "C:\\" + file.filename().string()}), 1);
  }
}

TEST_F(LhaTest, SoundUntestedAndDamagedSmallArchives) {
  std::string unknown = StoredLzh({{"FILE_ID.DIZ", "desc\r\n"}});
  // The new name is as long as the old one, so the header length and later offsets still hold.
  unknown.replace(unknown.find("-lh0-"), 5, "-lh9-");
  // The header checksum covers the method: put it right again.
  unsigned sum = 0;
  // Byte 0 holds the header's length without the first two bytes, so the sum runs from byte 2 over
  // that many bytes. The casts keep values above 127 from turning negative.
  for (std::size_t i = 2; i < 2u + static_cast<unsigned char>(unknown[0]); ++i) {
    sum += static_cast<unsigned char>(unknown[i]);
  }
  unknown[1] = static_cast<char>(sum & 0xFF);
  std::string bad_crc = StoredLzh({{"FILE_ID.DIZ", "desc\r\n"}});
  // The member is stored, so this changes its content directly while the header keeps the CRC of
  // the old text.
  bad_crc[bad_crc.find("desc")] = 'D';
  std::string no_end = StoredLzh({{"FILE_ID.DIZ", "desc\r\n"}});
  no_end.pop_back();
  struct Case {
    const char* name;
    std::string bytes;
    Verdict verdict;
    // The exit code expected from RunLha, not a header level. An untested archive still gives 0;
    // its warnings tell it from a sound one.
    int level;
  } const cases[] = {
      {"stored members", StoredLzh({{"FILE_ID.DIZ", "desc\r\n"}, {"EMPTY.TXT", ""}}),
       Verdict::kSound, 0},
      {"no end-of-archive byte", no_end, Verdict::kSound, 0},
      {"a method nothing here decodes", unknown, Verdict::kUntested, 0},
      {"a bad CRC", bad_crc, Verdict::kDamaged, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = scratch_ / "X.LZH";
    WriteBytes(file, c.bytes);
    const TestReport report = TestLha(file, Tools());
    EXPECT_EQ(report.verdict, c.verdict) << report.reason;
    EXPECT_EQ(report.verdict == Verdict::kUntested, !report.warnings.empty());
    EXPECT_EQ(Run(&RunLha, {"t", "C:\\" + file.filename().string()}), c.level) << out_.text();
  }
}

// The names climb out, start at the root, name a drive or a subdirectory, or make a link. Each
// must count as no match for FILE_ID.DIZ.
TEST_F(LhaTest, ExtractionRefusesWhatLeavesTheDirectory) {
  const std::string diz = "Outside\r\n";
  const std::vector<std::vector<OldMember>> refused = {
      {{"..\\FILE_ID.DIZ", diz}},
      {{"A\\..\\..\\FILE_ID.DIZ", diz}},
      {{"\\FILE_ID.DIZ", diz}},
      {{"C:FILE_ID.DIZ", diz}},
      {{"DIR\\FILE_ID.DIZ", diz}},
      {{"FILE_ID.DIZ|/etc/passwd", ""}},  // a link, as Unix archivers stored one
  };
  for (const std::vector<OldMember>& members : refused) {
    SCOPED_TRACE(members[0].first);
    WriteBytes(scratch_ / "H.LZH", StoredLzh(members));
    EXPECT_EQ(Run(&RunLha, {"e", "C:\\H.LZH", "FILE_ID.DIZ"}), 1);
    EXPECT_NE(out_.text().find("no member matched"), std::string::npos) << out_.text();
    EXPECT_TRUE(NamesIn(work()).empty());
    // work() lies directly inside scratch_, so a member that climbed one level would show up here.
    EXPECT_EQ(NamesIn(scratch_.path()), (std::set<std::string>{"H.LZH", "work"}));
  }
}

// Names that differ only in case count as twins. BIG.TXT is one byte over 1 MiB. The exit code is
// 1, yet the first twin must still be written and keep its own content.
TEST_F(LhaTest, ExtractionTakesTheFirstOfTwinsAndStopsAtTheSizeLimit) {
  WriteBytes(scratch_ / "T.LZH", StoredLzh({{"FILE_ID.DIZ", "first\r\n"},
                                            {"file_id.diz", "second\r\n"},
                                            {"BIG.TXT", std::string((1 << 20) + 1, 'b')}}));
  EXPECT_EQ(Run(&RunLha, {"e", "C:\\T.LZH"}), 1);
  EXPECT_EQ(ReadBytes(work() / "FILE_ID.DIZ"), "first\r\n");
  EXPECT_NE(out_.text().find("stored more than once"), std::string::npos);
  EXPECT_NE(out_.text().find("BIG.TXT is larger than"), std::string::npos) << out_.text();
  EXPECT_FALSE(std::filesystem::exists(work() / "BIG.TXT"));
}

TEST_F(LhaTest, RealLzhArchivesAgreeWithLhasaWhereLhasaCanJudge) {
  QUILLAR_NEED_REALCASES();
  // Each real LZH archive, and a copy cut short and one with a flipped byte: where lhasa
  // and 7z both open it, their joint verdict is ours.
  for (const char* file : {"lh-lha213-lh5.lzh", "lh-explzh-h2_lh7.lzh", "lh-explzh-h0_lh6.lzh",
                           "dsm-vw-REGUTIL.LZH"}) {
    const std::string bytes = ReadBytes(RealCase(std::string("formats/") + file));
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(std::string(file) + ", " + damage.name);
      const std::filesystem::path copy = scratch_ / "COPY.LZH";
      WriteBytes(copy, damage.apply(bytes));
      // The damage positions are fractions of the file length and may hit a header or data in
      // these archives, so the references decide what to expect.
      EXPECT_EQ(TestLha(copy, Tools()).verdict,
                ReferencesSayDamaged(copy) ? Verdict::kDamaged : Verdict::kSound);
    }
  }
}

}  // namespace
}  // namespace quillar
