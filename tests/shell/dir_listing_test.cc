/*
 * Checks, character for character, the text a DIR command prints, and the steps before it: reading
 * the switches, choosing entries by pattern and attribute, and sorting. Entries are built by hand,
 * put into sections and rendered into a string, so no test here reads a directory. Two tests pass
 * the rendered lines on to the listing filter, because writer and reader must agree on the
 * columns.
 */
#include "platform/shell/dir_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/shell/file_streams.h"
#include "scan/listing_line.h"

namespace quillar {
namespace {

constexpr std::int64_t kMay31At1205 = 770385900;  // 05-31-94 12:05 in UTC

// The quillar:: prefix picks the function that takes a sink over this helper of the same name.
std::string RenderDirListing(char drive, std::string_view serial,
                             const std::vector<DirSection>& sections, const DirOptions& options,
                             std::uint64_t bytes_free) {
  StringOutputSink out;
  quillar::RenderDirListing(out, drive, serial, sections, options, bytes_free);
  return out.text();
}

// The expected lines hold only under a known time zone. TZ belongs to the whole process, so it is
// put back after each test.
class DirListingTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // A copy is kept because setenv may invalidate the pointer from getenv; nullopt keeps an unset
    // TZ apart from an empty one.
    saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static DosDirEntry File(std::string name, std::uint64_t size,
                          std::int64_t modified = kMay31At1205) {
    DosDirEntry entry;
    entry.name = name;
    entry.host_name = name;
    entry.is_regular = true;
    entry.size = size;
    entry.modified = modified;
    return entry;
  }
  static DosDirEntry Directory(std::string name) {
    DosDirEntry entry = File(name, 0);
    entry.is_regular = false;
    entry.is_directory = true;
    return entry;
  }

 private:
  std::optional<std::string> saved_tz_;
};

// Counting from 0, the extension starts at column 9, the size ends at 25, the date fills 28 to 35
// and the time starts at 38. A directory has <DIR> from column 13 in place of a size.
TEST_F(DirListingTest, FileLinesInTheFixedColumns) {
  struct Case {
    DosDirEntry entry;
    const char* line;
  };
  // 1767312420 is seven minutes past midnight, which prints as 12:07a and not 00:07; 1766620740 is
  // 23:59. The name .. stays whole in the name column instead of being split at a point.
  const Case cases[] = {
      {File("EMPTY.ZIP", 0), "EMPTY    ZIP             0  05-31-94  12:05p"},
      {File("COMMAND.COM", 54645), "COMMAND  COM        54,645  05-31-94  12:05p"},
      {File("UTIL.ZIP", 1234567), "UTIL     ZIP     1,234,567  05-31-94  12:05p"},
      {File("BIG.ARJ", 12345678), "BIG      ARJ    12,345,678  05-31-94  12:05p"},
      {File("README", 10), "README                  10  05-31-94  12:05p"},
      {File("READ.ME", 7), "READ     ME              7  05-31-94  12:05p"},
      {File("A.B", 1, 1767312420), "A        B               1  01-02-26  12:07a"},
      {File("X.Y", 1, 1766620740), "X        Y               1  12-24-25  11:59p"},
      {Directory("SUB"), "SUB          <DIR>          05-31-94  12:05p"},
      {Directory("SUB.DIR"), "SUB      DIR <DIR>          05-31-94  12:05p"},
      {Directory(".."), "..           <DIR>          05-31-94  12:05p"},
  };
  for (const Case& c : cases) {
    std::string line = FormatDirLine(c.entry, false);
    EXPECT_EQ(line, c.line) << c.entry.name;
    if (!c.entry.is_directory) {
      EXPECT_EQ(line[13], ' ');
    }
    EXPECT_EQ(line.substr(28, 8), std::string(c.line).substr(28, 8));
  }
}

// The filter drops the commas and gives the size as eight characters, right-aligned: 54,645 comes
// back as three blanks and 54645. A name without an extension comes back with a point and three
// blanks, as README does.
TEST_F(DirListingTest, TheListingFilterReadsWhatDirWrites) {
  struct Case {
    DosDirEntry entry;
    const char* name;
    const char* size;
  };
  const Case cases[] = {
      {File("EMPTY.ZIP", 0), "EMPTY.ZIP", "       0"},
      {File("GAME.ZIP", 54645), "GAME.ZIP", "   54645"},
      {File("UTIL.ZIP", 1234567), "UTIL.ZIP", " 1234567"},
      // Too wide for the columns: the filter loses the leading digit, as it did on DOS.
      {File("BIG.ARJ", 12345678), "BIG.ARJ", " 2345678"},
      {File("README", 10), "README.   ", "      10"},
  };
  for (const Case& c : cases) {
    std::optional<ArchiveEntry> entry = ParseEntry(FormatDirLine(c.entry, false), "C:\\ZIPS");
    ASSERT_TRUE(entry) << c.entry.name;
    EXPECT_EQ(entry->Name, c.name);
    EXPECT_EQ(entry->Size, c.size);
    EXPECT_EQ(entry->Date, "05-31-94");
  }
  EXPECT_FALSE(ParseEntry(FormatDirLine(Directory("SUB"), false), "C:\\ZIPS"));
}

TEST_F(DirListingTest, LowerCaseTouchesOnlyTheName) {
  EXPECT_EQ(FormatDirLine(Directory("SUB"), true), "sub          <DIR>          05-31-94  12:05p");
  EXPECT_EQ(FormatDirLine(File("A.ZIP", 5), true), "a        zip             5  05-31-94  12:05p");
}

// The size has 14 columns, 12 to 25. This one takes 19 characters with its commas, so it touches
// the extension and the date starts at column 33 instead of 28; no digit is cut off.
TEST_F(DirListingTest, SizesBeyondTheColumnsPushTheLineRight) {
  std::string line = FormatDirLine(File("HUGE.ISO", 123456789012345ULL), false);
  EXPECT_EQ(line, "HUGE     ISO123,456,789,012,345  05-31-94  12:05p");
}

// Entries are printed in the order of the section. The totals take in files only: 54,645 +
// 1,234,567 = 1,289,212 bytes in 2 files, with the three directories left out.
TEST_F(DirListingTest, WholeListing) {
  DirSection section{"C:\\SRV\\ZIPS",
                     {Directory("."), Directory(".."), File("GAME.ZIP", 54645),
                      File("UTIL.ZIP", 1234567), Directory("OLD")}};
  std::string text = RenderDirListing('C', "1234-ABCD", {section}, DirOptions{}, 12345678);
  EXPECT_EQ(text,
            " Volume in drive C has no label\r\n"
            " Volume Serial Number is 1234-ABCD\r\n"
            " Directory of C:\\SRV\\ZIPS\r\n"
            "\r\n"
            ".            <DIR>          05-31-94  12:05p\r\n"
            "..           <DIR>          05-31-94  12:05p\r\n"
            "GAME     ZIP        54,645  05-31-94  12:05p\r\n"
            "UTIL     ZIP     1,234,567  05-31-94  12:05p\r\n"
            "OLD          <DIR>          05-31-94  12:05p\r\n"
            "        2 file(s)      1,289,212 bytes\r\n"
            "                      12,345,678 bytes free\r\n");
  // Every line but the file lines is one the listing filter passes over.
  std::size_t accepted = 0;
  // Each line, the last included, ends in CR LF, so after the last one end + 2 equals the size of
  // the text and the loop stops.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (ParseEntry(text.substr(start, end - start), "C:\\SRV\\ZIPS")) ++accepted;
    start = end + 2;
  }
  EXPECT_EQ(accepted, 2u);
}

// An empty serial leaves out its line, and a section without entries gets "File not found" in
// place of both the totals and the free space.
TEST_F(DirListingTest, NothingMatched) {
  std::string text = RenderDirListing('E', "", {DirSection("E:\\ZIPS")}, DirOptions{}, 0);
  EXPECT_EQ(text,
            " Volume in drive E has no label\r\n"
            " Directory of E:\\ZIPS\r\n"
            "\r\n"
            "File not found\r\n");
}

// Bare output has no heading or totals and drops the . entry, while SUB stays. With recurse on,
// each name carries its directory. In wide output a name is padded to 16 characters, [.] with 13
// blanks for instance, but the last one in the row is not.
TEST_F(DirListingTest, BareWideAndLower) {
  std::vector<DosDirEntry> entries = {Directory("."), File("A.ZIP", 1), File("README", 2),
                                      Directory("SUB")};
  DirOptions bare;
  bare.bare = true;
  bare.lower = true;
  EXPECT_EQ(RenderDirListing('C', "", {DirSection("C:\\X", entries)}, bare, 0),
            "a.zip\r\nreadme\r\nsub\r\n");
  bare.recurse = true;
  bare.lower = false;
  EXPECT_EQ(RenderDirListing('C', "", {DirSection("C:\\X", entries)}, bare, 0),
            "C:\\X\\A.ZIP\r\nC:\\X\\README\r\nC:\\X\\SUB\r\n");
  DirOptions wide;
  wide.wide = true;
  std::string text = RenderDirListing('C', "", {DirSection("C:\\X", entries)}, wide, 0);
  EXPECT_NE(text.find("[.]             A.ZIP           README          [SUB]\r\n"),
            std::string::npos)
      << text;
}

// A sink that keeps each write apart.
struct PieceSink : OutputSink {
  void Write(std::string_view bytes) override { pieces.emplace_back(bytes); }
  std::vector<std::string> pieces;
};

// 5000 lines are enough to make the renderer write more than once. A cut may fall only between
// lines, and the joined pieces must equal what a string sink receives. The sizes 0 to 4999 add up
// to 4999 * 5000 / 2 = 12,497,500.
TEST_F(DirListingTest, ALongListingIsWrittenInPiecesOfWholeLines) {
  DirSection section("C:\\UP");
  for (int i = 0; i < 5000; ++i) {
    DosDirEntry entry = File("F" + std::to_string(i) + ".ZIP", i);
    if (i % 2 == 1) entry.host_name = "file number " + std::to_string(i) + ".zip";
    section.Add(entry);
  }
  DirOptions options;
  options.host_names = true;
  PieceSink sink;
  RenderDirListing(sink, 'C', "", {section}, options, 7);
  ASSERT_GT(sink.pieces.size(), 1u);
  std::string whole;
  for (const std::string& piece : sink.pieces) {
    EXPECT_TRUE(piece.ends_with("\r\n"));
    whole += piece;
  }
  EXPECT_EQ(whole, RenderDirListing('C', "", {section}, options, 7));
  EXPECT_NE(whole.find("F4998    ZIP         4,998  05-31-94  12:05p  F4998.ZIP\r\n"
                       "F4999    ZIP         4,999  05-31-94  12:05p  file number 4999.zip\r\n"
                       "     5000 file(s)     12,497,500 bytes\r\n"),
            std::string::npos);
}

struct SwitchCase {
  std::vector<std::string> args;
  const char* invalid;  // "" when all are valid
  std::vector<std::string> paths;
};

// Switches may share an argument if each has its own slash: /O-D/B is two switches, /BW is an
// error. A lone slash is ignored. A bad switch is reported as typed, and paths are still collected
// beside it.
TEST(ParseDirArguments, SwitchesAndPaths) {
  const SwitchCase cases[] = {
      {{"E:\\ZIPS", "/ON"}, "", {"E:\\ZIPS"}},
      {{"E:\\ZIPS", "/"}, "", {"E:\\ZIPS"}},
      {{"/O-D/B", "/a:-d", "/L", "/S", "/P", "/W", "/-W"}, "", {}},
      {{"E:\\ZIPS", "/X"}, "/X", {"E:\\ZIPS"}},
      {{"/OQ"}, "/OQ", {}},
      {{"/BW"}, "/BW", {}},
      {{"/A:Z"}, "/A:Z", {}},
      {{"/o-"}, "/o-", {}},
  };
  for (const SwitchCase& c : cases) {
    DirArguments parsed = ParseDirArguments(c.args);
    EXPECT_EQ(parsed.invalid_switch, c.invalid) << c.args.back();
    EXPECT_EQ(parsed.paths, c.paths) << c.args.back();
  }
  DirArguments parsed = ParseDirArguments({"/O-D/B", "/a:-d", "/L"});
  ASSERT_EQ(parsed.options.order.size(), 1u);
  EXPECT_EQ(parsed.options.order[0].key, DirSortKey::kDate);
  EXPECT_TRUE(parsed.options.order[0].reverse);
  EXPECT_TRUE(parsed.options.bare);
  EXPECT_TRUE(parsed.options.lower);
  EXPECT_EQ(parsed.options.attributes.directory, std::optional<bool>(false));
}

TEST_F(DirListingTest, SortingIsStableOnEveryKey) {
  std::vector<DosDirEntry> base = {File("B.ZIP", 30, 300), File("A.ARJ", 10, 200), Directory("D"),
                                   File("C.ZIP", 20, 100), File("A.ZIP", 20, 400)};
  auto names = [](const DirSection& section) {
    std::string joined;
    for (std::size_t i = 0; i < section.size(); ++i) joined += std::string(section[i].name) + " ";
    return joined;
  };
  struct Case {
    const char* sw;
    const char* order;
  };
  for (const Case& c :
       {Case{"/ON", "A.ARJ A.ZIP B.ZIP C.ZIP D "}, Case{"/O-N", "D C.ZIP B.ZIP A.ZIP A.ARJ "},
        Case{"/OE", "D A.ARJ B.ZIP C.ZIP A.ZIP "}, Case{"/OS", "D A.ARJ C.ZIP A.ZIP B.ZIP "},
        Case{"/O-S", "B.ZIP C.ZIP A.ZIP A.ARJ D "}, Case{"/OD", "C.ZIP A.ARJ B.ZIP A.ZIP D "},
        Case{"/OGN", "D A.ARJ A.ZIP B.ZIP C.ZIP "}, Case{"/O", "D A.ARJ A.ZIP B.ZIP C.ZIP "}}) {
    // Sort works in place, so each case needs a fresh section; the order of ties depends on where
    // the entries start.
    DirSection section("C:\\X", base);
    section.Sort(ParseDirArguments({c.sw}).options.order);
    EXPECT_EQ(names(section), c.order) << c.sw;
  }
}

TEST(DirShows, PatternsAndAttributes) {
  // The four flags stand for directory, regular file, read-only and hidden, in this order. PIPE is
  // neither a directory nor a regular file.
  DosDirEntry zip{"A.ZIP", "a.zip", false, true, false, false, 1, 0};
  DosDirEntry ro{"B.ZIP", "B.ZIP", false, true, true, false, 1, 0};
  DosDirEntry dir{"SUB", "sub", true, false, false, false, 0, 0};
  DosDirEntry fifo{"PIPE", "pipe", false, false, false, false, 0, 0};
  DosDirEntry hidden{"HI4H95~1.ZIP", ".hidden.zip", false, true, false, true, 1, 0};
  std::vector<DosDirEntry> all = {zip, ro, dir, fifo, hidden};
  auto names = [](const std::vector<DosDirEntry>& entries) {
    std::string joined;
    for (const DosDirEntry& e : entries) joined += e.name + " ";
    return joined;
  };
  auto filtered = [&all](std::string_view pattern, const DirAttributeFilter& attributes) {
    std::vector<DosDirEntry> entries = all;
    std::erase_if(entries, [&](const DosDirEntry& e) { return !DirShows(e, pattern, attributes); });
    return entries;
  };
  DirAttributeFilter none;
  // Without a switch PIPE and the hidden file stay out, the latter even where *.ZIP matches its
  // DOS name.
  EXPECT_EQ(names(filtered("*.*", none)), "A.ZIP B.ZIP SUB ");
  EXPECT_EQ(names(filtered("*.ZIP", none)), "A.ZIP B.ZIP ");
  struct Case {
    const char* attributes;
    const char* kept;
  };
  // A hidden host file shows only when the switch asks for it, as a system entry does.
  for (const Case& c : {Case{"/A", "A.ZIP B.ZIP SUB PIPE HI4H95~1.ZIP "},
                        Case{"/A-D", "A.ZIP B.ZIP "}, Case{"/AR", "B.ZIP "}, Case{"/AD", "SUB "},
                        Case{"/AH", "HI4H95~1.ZIP "}, Case{"/A-H", "A.ZIP B.ZIP SUB PIPE "},
                        Case{"/AH-D", "HI4H95~1.ZIP "}, Case{"/AS", "PIPE "}}) {
    EXPECT_EQ(names(filtered("*.*", ParseDirArguments({c.attributes}).options.attributes)), c.kept)
        << c.attributes;
  }
  // A missing part of the pattern becomes a star: GAME gives GAME.* and .ZIP gives *.ZIP.
  EXPECT_EQ(DirPattern(""), "*.*");
  EXPECT_EQ(DirPattern("GAME"), "GAME.*");
  EXPECT_EQ(DirPattern(".ZIP"), "*.ZIP");
  EXPECT_EQ(DirPattern("*.ZIP"), "*.ZIP");
}

}  // namespace
}  // namespace quillar
