/*
 * Feeds hand-made listings to ListingParser and compares the events it sends with the expected
 * ones, in order. First, More and kEnd build the lines of a record at their fixed columns,
 * Recorder turns each callback into a string, and Read drives the parser in pieces of a chosen
 * size. Problems go into the same list as records, so their place among the other events is
 * checked too.
 */
#include "export/listing_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillar {
namespace {

// The first line of a record as the listing writes it: the fields at columns 1, 14, 24, 34,
// the size right-aligned in eight columns.
std::string First(std::string name, std::string size, std::string date, std::string text = "") {
  // Resizing pads a short field and cuts a long one, so the next field starts at its own column. A
  // name longer than 13 characters would lose its end here, which is why the case with a name in
  // column 13 is put together by hand.
  name.resize(13, ' ');
  if (size.size() < 8) size.insert(0, 8 - size.size(), ' ');
  // Eight columns of size and two blanks. A nine-digit size such as 123456789 takes one of the
  // blanks, and the date still starts at column 24.
  size.resize(10, ' ');
  date.resize(10, ' ');
  return name + size + date + text + "\r\n";
}
// The bar stands in column 32 and the text starts in column 34, under the text of the first line.
// An empty text gives the same line as kEnd, so an empty continuation line cannot be told from the
// end of a record.
std::string More(const std::string& text) { return std::string(31, ' ') + "| " + text + "\r\n"; }
const std::string kEnd = std::string(31, ' ') + "| \r\n";

// Every event as one line of text, so that a case reads as what the listing holds.
class Recorder : public ListingEvents {
 public:
  // A size or date that did not read is recorded as "-". The strings are copied, so the events do
  // not depend on the parser's buffers after the callback.
  void BeginRecord(const RecordHead& head) override {
    events.push_back("record " + std::to_string(head.line) + " [" + std::string(head.name) + "] " +
                     (head.size ? std::to_string(*head.size) : "-") + " " +
                     (head.date.empty() ? "-" : std::string(head.date)));
  }
  void DescriptionLine(std::string_view text) override {
    events.push_back("  [" + std::string(text) + "]");
  }
  void EndRecord(bool placeholder) override {
    events.push_back(placeholder ? "end placeholder" : "end");
  }
  void Problem(std::uint64_t line, std::string_view what) override {
    events.push_back("line " + std::to_string(line) + ": " + std::string(what));
  }
  std::vector<std::string> events;
};

// The piece must not be zero, or the loop would not move on. The last substr may ask for more than
// is left and gets the rest.
std::vector<std::string> Read(const std::string& listing, std::size_t piece) {
  Recorder recorder;
  ListingParser parser(recorder);
  for (std::size_t at = 0; at < listing.size(); at += piece) {
    parser.Feed(std::string_view(listing).substr(at, piece));
  }
  parser.Finish();
  return recorder.events;
}

struct Case {
  const char* what;
  std::string listing;
  std::vector<std::string> events;
};

const std::vector<Case> kCases = {
    {"records as the listing writes them",
     First("UTIL.ZIP", "  123456", "05-31-94", "Handy disk utility") + More("Sorts dirs") + kEnd +
         First("GAME.ARJ", "   12345", "11-02-79", "== No Description Found ==") + kEnd +
         First("NODESC.ZIP", "       7", "01-01-80") + kEnd +
         First("LONGNAME.ZIP", "99999999", "12-31-99", "   ") + More("== No Description Found ==") +
         kEnd + First("README.", "1", "02-29-00", "x") + kEnd,
     {"record 1 [UTIL.ZIP] 123456 1994-05-31", "  [Handy disk utility]", "  [Sorts dirs]", "end",
      "record 4 [GAME.ARJ] 12345 2079-11-02", "  [== No Description Found ==]", "end placeholder",
      "record 6 [NODESC.ZIP] 7 1980-01-01", "end", "record 8 [LONGNAME.ZIP] 99999999 1999-12-31",
      "  [   ]", "  [== No Description Found ==]", "end", "record 11 [README.] 1 2000-02-29",
      "  [x]", "end"}},
    {"line feeds alone and a DOS end-of-file mark",
     First("A.ZIP", "1", "01-02-03", "a\n").erase(34, 1) + std::string(31, ' ') + "| \n\x1A",
     {"record 1 [A.ZIP] 1 2003-01-02", "  [a]", "end"}},
    {"lines that are no part of a record",
     "\r\n" + kEnd + More("stray") + First("A.ZIP", "1", "01-02-03", "a") + "\r\n" +
         "   indented\r\n" + kEnd + kEnd,
     {"line 1: a line that is no part of a record", "line 2: a line that is no part of a record",
      "line 3: a line that is no part of a record", "record 4 [A.ZIP] 1 2003-01-02", "  [a]",
      "line 5: a line that is no part of a record", "line 6: a line that is no part of a record",
      "end", "line 8: a line that is no part of a record"}},
    {"a record cut short by the next one, and a torn last record",
     First("A.ZIP", "1", "01-02-03", "a") + More("b") + First("B.ZIP", "2", "01-02-03", "c") +
         More("d"),
     {"record 1 [A.ZIP] 1 2003-01-02", "  [a]", "  [b]",
      "line 1: a record without its separator line", "end", "record 3 [B.ZIP] 2 2003-01-02",
      "  [c]", "  [d]", "line 3: a record without its separator line", "end"}},
    {"a last line without its line end",
     First("A.ZIP", "1", "01-02-03", "a") + std::string(31, ' ') + "| ",
     {"record 1 [A.ZIP] 1 2003-01-02", "  [a]", "line 2: the last line has no line end", "end"}},
    {"fields that do not fit their columns",
     First("A.ZIP", "12a4", "01-02-03", "size") + kEnd + First("B.ZIP", "1", "13-02-03", "month") +
         kEnd + First("C.ZIP", "1", "01-32-03", "day") + kEnd +
         First("D.ZIP", "1", "1-2-3", "form") + kEnd + "ABCDEFGHIJKLM" +
         First("", "1", "01-02-03", "name").substr(13) + kEnd +
         First("E.ZIP", "123456789", "01-02-03", "wide size") + kEnd +
         First("F.ZIP", "1", "01-02-03").erase(31, 2) + kEnd,
     {"line 1: no size in columns 14-21",
      "record 1 [A.ZIP] - 2003-01-02",
      "  [size]",
      "end",
      "line 3: no date MM-DD-YY in columns 24-31",
      "record 3 [B.ZIP] 1 -",
      "  [month]",
      "end",
      "line 5: no date MM-DD-YY in columns 24-31",
      "record 5 [C.ZIP] 1 -",
      "  [day]",
      "end",
      "line 7: no date MM-DD-YY in columns 24-31",
      "record 7 [D.ZIP] 1 -",
      "  [form]",
      "end",
      "line 9: a name that runs into column 13",
      "record 9 [ABCDEFGHIJKLM] 1 2003-01-02",
      "  [name]",
      "end",
      "line 11: no size in columns 14-21",
      "record 11 [E.ZIP] - 2003-01-02",
      "  [wide size]",
      "end",
      "line 13: a line that is no part of a record",
      "line 14: a line that is no part of a record"}},
    {"a control character",
     First("A.ZIP", "1", "01-02-03", "tab\there") + More("bell\a") + kEnd,
     {"line 1: a control character in column 37", "record 1 [A.ZIP] 1 2003-01-02", "  [tab\there]",
      "line 2: a control character in column 38", "  [bell\a]", "end"}},
};

TEST(ListingParser, ReadsEachCaseAlikeWholeAndByteByByte) {
  for (const Case& c : kCases) {
    // One byte more than the listing holds is still a single piece, and would not be zero even for
    // an empty listing.
    EXPECT_EQ(Read(c.listing, c.listing.size() + 1), c.events) << c.what;
    EXPECT_EQ(Read(c.listing, 1), c.events) << c.what << ", byte by byte";
    // Seven bytes cut the lines at shifting places, so fields and line ends get split in ways that
    // neither the whole text nor single bytes show.
    EXPECT_EQ(Read(c.listing, 7), c.events) << c.what << ", seven bytes at a time";
  }
}

TEST(ListingParser, KeepsTheStartOfAnOverlongLineAndReportsIt) {
  // Ten characters over the limit before the 33 columns in front of the text are counted, so the
  // line is too long by 43 bytes and its line end.
  const std::string text(ListingParser::kLongestLine + 10, 'x');
  const std::string listing = First("A.ZIP", "1", "01-02-03", "a") + More(text) + kEnd;
  // In one piece the parser sees the whole line at once; in pieces of 4096 it has to keep count
  // over many calls. Both must cut at the same byte.
  for (std::size_t piece : {listing.size(), std::size_t{4096}}) {
    const std::vector<std::string> events = Read(listing, piece);
    // The events are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2], "line 2: a line longer than 65536 bytes; the rest of it is left out");
    // The limit counts from the start of the line: of 65536 bytes kept, 33 are the columns before
    // the text, which leaves 65503 of the description.
    EXPECT_EQ(events[3], "  [" + text.substr(0, ListingParser::kLongestLine - 33) + "]");
    EXPECT_EQ(events[4], "end");
  }
}

}  // namespace
}  // namespace quillar
