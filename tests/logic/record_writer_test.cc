/*
 * Checks the text of the records appended to FILE.LST and what remains when writing one fails.
 * Entries come from ParseEntry, so the column widths of the parser and the writer are tested
 * together. WriteListingRecord writes a described archive and echoes its description to the
 * console; WritePlaceholderRecord then adds a stock record if none was written. The two are tied
 * together by record_written in the shared RunState, and both append through channel 1, which must
 * be open first.
 */
#include "listing/record_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_line.h"
#include "platform/interfaces/failure.h"
#include "scan/listing_line.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

using Lines = std::vector<std::string>;

// These 33 characters equal the name (13), size (8), gap (2), date (8) and gap (2) of a first
// line, so description text starts in the same column throughout a record.
const std::string kSeparator = std::string(31, ' ') + "| ";

class RecordWriterTest : public ::testing::Test {
 protected:
  RecordWriterTest() : state(fake) {
    state.DescriptionLines.assign(11, "");
    state.config.NODESC = "N";
    fake.SetFile("FILE.LST", "EARLIER RECORD\r\n");
    fake.OpenAppend(1, "FILE.LST");
  }
  // The entry as the listing gives it.
  void Enter(const std::string& line) { state.entry = *ParseEntry(line, "C:\\ZIPS"); }
  // Lines go in from index 1, and the vector is neither grown nor cleared: its eleven slots take
  // at most ten lines, and older text beyond the count stays.
  void Describe(const Lines& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) state.DescriptionLines[i + 1] = lines[i];
    state.DescriptionCount = static_cast<int>(lines.size());
  }
  // Skips the 16 bytes of the earlier record and its line end. An empty result after a failure
  // therefore also shows that the rollback stopped where that record ends.
  std::string Listing() const { return fake.File("FILE.LST")->substr(16); }
  FakePlatform fake;
  RunState state;
};

TEST(PadTo, FillsUpToTheWidthThenAppends) {
  struct Case {
    std::string line;
    std::size_t width;
    std::string field;
    std::string result;
  } cases[] = {
      {"A.ZIP", 13, "X", "A.ZIP        X"},
      {"ABCDEFGH.ZIP", 13, "  123456", "ABCDEFGH.ZIP   123456"},
      {"1234567890123", 13, "X", "1234567890123X"},
      {"", 3, "", "   "},
  };
  // Taken by value because PadTo changes the line in place.
  for (Case c : cases) {
    PadTo(c.line, c.width, c.field);
    EXPECT_EQ(c.line, c.result);
  }
  // A line already at the width of 13 gets the field directly behind it; one character more is a
  // Failure, not a shifted column.
  std::string too_long(14, 'x');
  EXPECT_THROW(PadTo(too_long, 13, "X"), Failure);
}

TEST_F(RecordWriterTest, FullRecordOfTheUtilExample) {
  Enter(FileLine("UTIL", "ZIP", "123,456", "05-31-94"));
  Describe({"Handy disk utility, version 2", "Sorts and cleans directories"});
  state.Found = 1;
  EXPECT_EQ(WriteListingRecord(state), Step::HandleMissingDescription);
  EXPECT_EQ(Listing(),
            "UTIL.ZIP       123456  05-31-94  Handy disk utility, version 2\r\n"
            "                               | Sorts and cleans directories\r\n"
            "                               | \r\n");
  EXPECT_EQ(fake.Console(),
            "{9/0}                    Handy disk utility, version 2\n"
            "{9/0}                    Sorts and cleans directories\n"
            "\n");
  EXPECT_TRUE(state.record_written);
  EXPECT_EQ(fake.Flushes(), (std::vector<std::pair<int, bool>>{{1, false}}));
}

TEST_F(RecordWriterTest, PlaceholderOfTheGameExample) {
  Enter(FileLine("GAME", "ARJ", "12,345", "11-02-95"));
  state.Found = 0;
  EXPECT_EQ(WritePlaceholderRecord(state), Step::CopyArchive);
  EXPECT_EQ(Listing(), "GAME.ARJ        12345  11-02-95  == No Description Found ==\r\n" +
                           kSeparator + "\r\n");
  EXPECT_EQ(fake.Console(), "");
  EXPECT_TRUE(state.record_written);
}

// NODESC has to be exactly N: a small n or a trailing blank turns the placeholder off.
TEST_F(RecordWriterTest, PlaceholderOnlyWithoutDescriptionAndNodescN) {
  struct Case {
    int found;
    std::string nodesc;
    bool written;
  } cases[] = {{0, "N", true},  {1, "N", false}, {0, "n", false},
               {0, "Y", false}, {0, "", false},  {0, "N ", false}};
  for (const Case& c : cases) {
    FakePlatform other;
    RunState run(other);
    other.OpenAppend(1, "FILE.LST");
    run.entry = *ParseEntry(FileLine("A", "ZIP", "10", "01-01-95"), "C:");
    run.Found = c.found;
    run.config.NODESC = c.nodesc;
    EXPECT_EQ(WritePlaceholderRecord(run), Step::CopyArchive);
    EXPECT_EQ(other.File("FILE.LST")->empty(), !c.written) << c.found << c.nodesc;
    EXPECT_EQ(run.record_written, c.written);
  }
}

TEST_F(RecordWriterTest, NoPlaceholderBehindARecordAlreadyWritten) {
  Enter(FileLine("A", "ZIP", "10", "01-01-95"));
  state.Found = 0;
  // Found and NODESC alone would allow a placeholder here, so this flag is what prevents a second
  // record for the archive.
  state.record_written = true;
  WritePlaceholderRecord(state);
  EXPECT_EQ(Listing(), "");
}

TEST_F(RecordWriterTest, EmptyDescriptionGivesA33CharacterFirstLine) {
  Enter(FileLine("A", "ZIP", "10", "01-01-95"));
  Describe({"From an earlier archive"});
  state.DescriptionCount = 0;
  WriteListingRecord(state);
  EXPECT_EQ(Listing(), "A.ZIP              10  01-01-95  \r\n" + kSeparator + "\r\n");
  EXPECT_EQ(fake.Console(), "\n");
}

// A short or missing field is filled with blanks on its right. For the size of two blanks and 12,
// the name is padded to 13, the size brings the line to 17, and 16 blanks lead to the description
// at 33.
TEST_F(RecordWriterTest, FieldsKeepTheirColumnsWhateverTheirLengths) {
  struct Case {
    std::string line;
    std::string first;
  } cases[] = {
      {FileLine("ABCDEFGH", "ZIP", "100", "01-01-95"), "ABCDEFGH.ZIP      100  01-01-95  D"},
      {FileLine("A", "ZIP", "100", "01-01-95"), "A.ZIP             100  01-01-95  D"},
      {"SHORT    ZIP    ", "SHORT.ZIP" + std::string(24, ' ') + "D"},
      {"SHORT    ZIP        12", "SHORT.ZIP      12" + std::string(16, ' ') + "D"},
  };
  for (const Case& c : cases) {
    FakePlatform other;
    RunState run(other);
    other.OpenAppend(1, "FILE.LST");
    run.DescriptionLines = {"", "D"};
    run.DescriptionCount = 1;
    run.entry = *ParseEntry(c.line, "C:");
    WriteListingRecord(run);
    EXPECT_EQ(*other.File("FILE.LST"), c.first + "\r\n" + kSeparator + "\r\n") << c.line;
  }
}

TEST_F(RecordWriterTest, LongestLineIs78Characters) {
  Enter(FileLine("ABCDEFGH", "ZIP", "1,234,567", "01-01-95"));
  const std::string k45(45, 'd');
  Describe({k45, k45});
  WriteListingRecord(state);
  const std::string first = "ABCDEFGH.ZIP  1234567  01-01-95  " + k45;
  EXPECT_EQ(first.size(), 78u);
  EXPECT_EQ(Listing(), first + "\r\n" + kSeparator + k45 + "\r\n" + kSeparator + "\r\n");
}

TEST_F(RecordWriterTest, FailedAppendLeavesNoPartOfTheRecord) {
  Enter(FileLine("UTIL", "ZIP", "123,456", "05-31-94"));
  Describe({"One", "Two", "Three"});
  // With line ends the record takes 38 + 38 + 40 + 35 = 151 bytes. Room for 0 or 10 runs out in
  // the first line, 70 in the second, 110 in the third and 140 in the closing separator, so a
  // failure in each line is covered.
  for (std::uint64_t room : {0, 10, 70, 110, 140}) {
    fake.disk_free = room;
    EXPECT_THROW(WriteListingRecord(state), Failure) << room;
    EXPECT_EQ(Listing(), "") << room;
    EXPECT_FALSE(state.record_written);
    EXPECT_EQ(fake.Console(), "") << "no echo of a record not written";
  }
  state.Found = 0;
  // The first placeholder line alone needs 61 bytes. Since the failure leaves record_written
  // false, the same state can be tried again once there is room.
  fake.disk_free = 40;
  EXPECT_THROW(WritePlaceholderRecord(state), Failure);
  EXPECT_EQ(Listing(), "");
  fake.disk_free.reset();
  EXPECT_NO_THROW(WritePlaceholderRecord(state));
  EXPECT_EQ(Listing().substr(0, 8), "UTIL.ZIP");
}

TEST_F(RecordWriterTest, FailedFlushAlsoTakesTheRecordBack) {
  Enter(FileLine("UTIL", "ZIP", "123,456", "05-31-94"));
  Describe({"One"});
  // The appends succeed here and only the flush fails, so the rollback has to cover the flush as
  // well.
  fake.FailOn("FlushChannel", "FILE.LST", 1);
  EXPECT_THROW(WriteListingRecord(state), Failure);
  EXPECT_EQ(Listing(), "");
  EXPECT_FALSE(state.record_written);
}

// The echo comes last, so a console failure leaves a complete record. With record_written already
// true, a later placeholder call would not add another.
TEST_F(RecordWriterTest, FailedEchoComesAfterTheRecordIsWritten) {
  Enter(FileLine("UTIL", "ZIP", "123,456", "05-31-94"));
  Describe({"One"});
  fake.FailOn("ConsoleWrite");
  EXPECT_THROW(WriteListingRecord(state), Failure);
  EXPECT_TRUE(state.record_written);
  EXPECT_EQ(Listing().substr(0, 8), "UTIL.ZIP");
}

TEST_F(RecordWriterTest, SuccessiveRecordsFollowEachOther) {
  Enter(FileLine("A", "ZIP", "10", "01-01-95"));
  Describe({"First"});
  WriteListingRecord(state);
  Enter(FileLine("B", "ARJ", "20", "02-02-95"));
  state.Found = 0;
  // Cleared by hand for the next archive; left true by the first record, it would suppress the
  // placeholder.
  state.record_written = false;
  WritePlaceholderRecord(state);
  EXPECT_EQ(Listing(), "A.ZIP              10  01-01-95  First\r\n" + kSeparator +
                           "\r\n"
                           "B.ARJ              20  02-02-95  == No Description Found ==\r\n" +
                           kSeparator + "\r\n");
}

}  // namespace
}  // namespace quillar
