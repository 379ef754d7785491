/*
 * Checks how a line of a DIR listing becomes an archive entry, and how that listing is made and
 * opened. The first tests call ParseEntry directly, with lines from FileLine or written out to
 * probe exact columns. The fixture tests go through ParseListingLine, which takes listing_line and
 * ScanPath from a RunState, updates its entry or finish_from and answers with the next Step. The
 * last tests run CaptureListing and OpenListing against a FakePlatform and look at the command,
 * the console and ErrorStage.
 */
#include "scan/listing_line.h"

#include <gtest/gtest.h>

#include <string>

#include "file_line.h"
#include "platform/interfaces/failure.h"
#include "scan/listing_capture.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

// Taking out a separator must not shift the number: 54,645 and 54645 both give three spaces and
// 54645, eight characters in all.
TEST(ListingLine, SizeLosesItsSeparatorsAndStaysRightAligned) {
  struct Case {
    std::string listed;
    std::string size;
  } cases[] = {
      {"54,645", "   54645"},  {"1,234,567", " 1234567"}, {"12,345,678", " 2345678"},
      {"54645", "   54645"},   {"123456789", "23456789"}, {"0", "       0"},
      {"123,456", "  123456"},
  };
  for (const Case& c : cases) {
    std::optional<ArchiveEntry> entry = ParseEntry(FileLine("UTIL", "ZIP", c.listed), "C:\\Z");
    ASSERT_TRUE(entry) << c.listed;
    EXPECT_EQ(entry->Size, c.size) << c.listed;
  }
}

// Several cases sit on either side of a rule. A '<' as the fourteenth character rejects the line,
// one as the thirteenth does not. Heading words match as exact prefixes, case included: Totally is
// rejected, while TOTAL and total pass.
TEST(ListingLine, FilterPassesFileLinesOnly) {
  struct Case {
    std::string line;
    bool accepted;
  } cases[] = {
      {"", false},
      {"A", false},
      {"ABCDEFGHIJKLMN", false},  // 14 characters
      {"ABCDEFGHIJKLMNO", true},  // 15: the shortest file line
      {" Volume in drive C is DOS622", false},
      {".            <DIR>        05-31-94  4:15p", false},
      {"..           <DIR>        05-31-94  4:15p", false},
      {"Directory of C:\\ZIPS", false},
      {"Directory ofXXXXXXXXXXXXXXXXX", false},
      {"Directory  of C:\\ZIPS", true},
      {"Total files listed:", false},
      {"Totally    ZIP        54,645  05-31-94", false},
      {FileLine("TOTAL", "ZIP", "54,645"), true},
      {FileLine("total", "zip", "54,645"), true},
      {"SUBDIR       <DIR>        05-31-94  4:15p", false},
      {"ABCDEFGH ZIP <XXXXXXXXXXXX", false},
      {"ABCDEFGH ZIP<XXXXXXXXXXXXX", true},
      {FileLine("README", "", "1,024"), true},
      {FileLine("NOTES", "TXT", "12"), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseEntry(c.line, "C:\\ZIPS").has_value(), c.accepted) << "[" << c.line << "]";
  }
}

// Fields are cut by column, so a line that ends early gives a shorter or empty field and is still
// accepted. The raw size starts after 17 characters and loses its first one, so a line of 22 gives
// four characters, not five. The date starts after 28, so a line of 32 gives 05-3.
TEST(ListingLine, ShortLinesGiveShortFields) {
  struct Case {
    std::string line;
    std::string size;
    std::string date;
  } cases[] = {
      {"UTIL     ZIP   ", "", ""},                               // 15
      {"UTIL     ZIP     ", "", ""},                             // 17: no raw size
      {"UTIL     ZIP      ", "", ""},                            // 18: one character, dropped
      {"UTIL     ZIP        12", "  12", ""},                    // 22
      {"UTIL     ZIP        54,645  ", "   54645", ""},          // 28: no date
      {"UTIL     ZIP        54,645  05-3", "   54645", "05-3"},  // 32
  };
  for (const Case& c : cases) {
    std::optional<ArchiveEntry> entry = ParseEntry(c.line, "C:\\ZIPS");
    ASSERT_TRUE(entry) << "[" << c.line << "]";
    EXPECT_EQ(entry->Size, c.size) << "[" << c.line << "]";
    EXPECT_EQ(entry->Date, c.date) << "[" << c.line << "]";
    EXPECT_EQ(entry->Name, "UTIL.ZIP");
  }
}

TEST(ListingLine, NameExtensionAndFullPath) {
  struct Case {
    std::string line;
    std::string scan_path;
    std::string name;
    std::string extension;
    std::string full_path;
  } cases[] = {
      {FileLine("UTIL", "ZIP", "123,456"), "E:\\ZIPS", "UTIL.ZIP", "ZIP", "E:\\ZIPS\\UTIL.ZIP"},
      {FileLine("README", "", "1,024"), "E:\\ZIPS", "README.   ", "   ", "E:\\ZIPS\\README.   "},
      {FileLine("READ", "ME", "10"), "E:\\ZIPS", "READ.ME ", "ME ", "E:\\ZIPS\\READ.ME "},
      {FileLine("A", "ZIP", "10"), "C:\\", "A.ZIP", "ZIP", "C:\\\\A.ZIP"},
      {FileLine("ABCDEFGH", "ARJ", "10"), "D:", "ABCDEFGH.ARJ", "ARJ", "D:\\ABCDEFGH.ARJ"},
      {"A B C    ZIP   ", "X", "ABC.ZIP", "ZIP", "X\\ABC.ZIP"},
  };
  for (const Case& c : cases) {
    std::optional<ArchiveEntry> entry = ParseEntry(c.line, c.scan_path);
    ASSERT_TRUE(entry) << c.line;
    EXPECT_EQ(entry->Name, c.name);
    EXPECT_EQ(entry->Extension, c.extension);
    EXPECT_EQ(entry->FullPath, c.full_path);
  }
}

class ParseListingLineTest : public ::testing::Test {
 protected:
  ParseListingLineTest() : state(fake) {
    state.ScanPath = "C:\\WORK";
    state.entry.Name = "OLD.ZIP";
    state.entry.FullPath = "C:\\WORK\\OLD.ZIP";
  }
  Step Parse(const std::string& line) {
    state.listing_line = line;
    return ParseListingLine(state);
  }
  // Must stay declared before state: members are built in declaration order, and state is
  // constructed from fake.
  FakePlatform fake;
  RunState state;
};

TEST_F(ParseListingLineTest, AcceptedLineReplacesTheEntry) {
  EXPECT_EQ(Parse(FileLine("UTIL", "ZIP", "123,456")), Step::CheckDuplicate);
  EXPECT_EQ(state.entry.FullPath, "C:\\WORK\\UTIL.ZIP");
  EXPECT_EQ(state.entry.Date, "05-31-94");
}

TEST_F(ParseListingLineTest, RejectedLineKeepsTheEntryAndGoesToTheLoopTail) {
  // Starts from a different value, so the NotArchive below can only come from the parse.
  state.finish_from = FinishFrom::Handled;
  EXPECT_EQ(Parse(" Directory of C:\\WORK"), Step::FinishArchive);
  EXPECT_EQ(state.finish_from, FinishFrom::NotArchive);
  EXPECT_EQ(state.entry.FullPath, "C:\\WORK\\OLD.ZIP");
}

TEST_F(ParseListingLineTest, OwnFilesArePassedOverWhenScanningTheCurrentDirectory) {
  // Differs from ScanPath in case only, so the comparison of the two has to ignore case.
  fake.current_directories = {"c:\\work"};
  for (const char* name : {"QUIL", "FILE", "FILE_ID", "!!!!!!!!", "@@@@@@@@"}) {
    for (const char* ext : {"CFG", "DAT", "LST", "IDX", "TMP", "BAT", "DIZ"}) {
      const std::string full = std::string(name) + "." + ext;
      // Name and extension must match as a pair: seven of the 35 combinations are passed over,
      // while QUIL.LST or FILE.DAT is an ordinary entry.
      const bool own = full == "QUIL.CFG" || full == "QUIL.DAT" || full == "FILE.LST" ||
                       full == "FILE.IDX" || full == "!!!!!!!!.TMP" || full == "@@@@@@@@.BAT" ||
                       full == "FILE_ID.DIZ";
      EXPECT_EQ(Parse(FileLine(name, ext, "100")), own ? Step::FinishArchive : Step::CheckDuplicate)
          << full;
      if (own) {
        EXPECT_EQ(state.finish_from, FinishFrom::NotArchive);
      }
    }
  }
  // One query for 35 lines: the answer has to be kept between calls, not fetched again for each
  // line.
  EXPECT_EQ(fake.current_directory_queries(), 1);
  EXPECT_EQ(Parse(FileLine("UTIL", "ZIP", "100")), Step::CheckDuplicate);
}

TEST_F(ParseListingLineTest, OwnFileNamesElsewhereAreEntries) {
  fake.current_directories = {"C:\\"};
  EXPECT_EQ(Parse(FileLine("FILE", "LST", "100")), Step::CheckDuplicate);
  EXPECT_EQ(state.entry.FullPath, "C:\\WORK\\FILE.LST");
  EXPECT_EQ(Parse(FileLine("QUIL", "CFG", "100")), Step::CheckDuplicate);
  EXPECT_EQ(fake.current_directory_queries(), 1);
}

// The slash is written even when DIRSWITCH is empty, and the scan path goes in unaltered, so its
// trailing space gives two blanks before the slash.
TEST(ListingCapture, RunsDirIntoTheListingUnderStageTwo) {
  struct Case {
    std::string scan_path;
    std::string dirswitch;
    std::string command;
  } cases[] = {
      {"E:\\ZIPS", "ON", "DIR E:\\ZIPS /ON > !!!!!!!!.TMP"},
      {"E:\\ZIPS", "", "DIR E:\\ZIPS / > !!!!!!!!.TMP"},
      {"C:\\A B ", "O-D", "DIR C:\\A B  /O-D > !!!!!!!!.TMP"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    RunState state(fake);
    state.ScanPath = c.scan_path;
    state.config.DIRSWITCH = c.dirswitch;
    EXPECT_EQ(CaptureListing(state), Step::PrepareIndex);
    EXPECT_EQ(state.ErrorStage, 2);
    EXPECT_EQ(fake.Commands(), std::vector<std::string>{c.command});
    EXPECT_EQ(fake.Console(), "");
  }
}

TEST(ListingCapture, OpenListingWritesAnEmptyLineAndOpensTheListing) {
  FakePlatform fake;
  RunState state(fake);
  fake.SetFile("!!!!!!!!.TMP", "");
  EXPECT_EQ(OpenListing(state), Step::ReadListingLine);
  EXPECT_EQ(state.ErrorStage, 4);
  EXPECT_EQ(fake.Console(), "\n");
  EXPECT_TRUE(fake.IsOpen(2));
}

TEST(ListingCapture, MissingListingFailsUnderStageFour) {
  FakePlatform fake;
  RunState state(fake);
  EXPECT_THROW(OpenListing(state), Failure);
  // The stage has to be set before the open is tried, or it would not be in place when the Failure
  // arrives.
  EXPECT_EQ(state.ErrorStage, 4);
}

}  // namespace
}  // namespace quillar
