/*
 * Runs the reading of FILE_ID.DIZ against the fake platform and compares the lines kept in the run
 * state with the file as the clean-up rewrites it. ReadDescription has to come first: it frees the
 * channel, sets the stage and Found, and opens the file. CollectDescription then fills
 * DescriptionLines from slot 1 and sets DescriptionCount, cleaning up through the file itself.
 * Reader bundles the platform and the state for this, and some tests call a single step to see
 * what it leaves after a failure.
 */
#include "listing/description_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/interfaces/failure.h"
#include "support/fake_platform.h"

namespace quillar {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// A run state whose table is sized as the configuration sizes it: slots 0 to MAXDIZ rounded.
struct Reader {
  explicit Reader(float maxdiz) : state(fake) {
    state.MAXDIZ = maxdiz;
    // Halves round to the even number, so 1.5 and 2.5 both give 2 and a table of three slots, 0 to
    // 2. With 0.4 slot 0 alone is left, and no line can be kept.
    state.DescriptionLines.assign(static_cast<std::size_t>(std::nearbyint(maxdiz)) + 1, "");
  }
  // ReadDescription and CollectDescription as the run enters them, for a present FILE_ID.DIZ.
  Lines Read(const std::string& diz) {
    fake.SetFile("FILE_ID.DIZ", diz);
    EXPECT_EQ(ReadDescription(state), Step::CollectDescription);
    EXPECT_EQ(CollectDescription(state), Step::WriteListingRecord);
    // Slot 0 holds no line. Slots above the count may still hold an earlier archive's lines and
    // are left out.
    return Lines(state.DescriptionLines.begin() + 1,
                 state.DescriptionLines.begin() + 1 + state.DescriptionCount);
  }
  // Has to be declared before state, which is constructed from it.
  FakePlatform fake;
  RunState state;
};

std::string DosText(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A line with just a tab takes a place under MAXDIZ although nothing of it is kept, while an empty
// line takes none. The cut at 45 applies after line breaks inside a line are resolved: 29 letters,
// a line feed and 30 letters are 60 characters, yet both parts stay whole.
TEST(DescriptionReader, CleanUpShapes) {
  const std::string k60(60, 'x');
  const std::string k45(45, 'y');
  struct Case {
    const char* what;
    std::string diz;
    float maxdiz;
    Lines lines;
  } cases[] = {
      {"ordinary lines", "Line one\r\nLine two\r\n", 10, {"Line one", "Line two"}},
      {"empty file", "", 10, {}},
      {"only empty lines", "\r\n\r\n\r\n", 10, {}},
      {"only a Ctrl-Z", "\x1a", 10, {}},
      {"only tab lines", "\t\r\n\t\r\n", 10, {}},
      {"MAXDIZ 2 used up by tab lines", "\t\r\n\t\r\nText\r\n", 2, {}},
      {"line feeds only, MAXDIZ 3", "L1\nL2\nL3\nL4\nL5\n", 3, {"L1", "L2", "L3"}},
      {"MAXDIZ 0", "Text\r\n", 0, {}},
      {"line feed then carriage return inside", "A\n\rB\n\rC\r\n", 10, {"A", "B", "C"}},
      {"a letter, a tab and a letter", "a\tb\r\n", 10, {"ab"}},
      {"60 characters are cut to 45", k60 + "\r\n", 10, {k60.substr(0, 45)}},
      {"45 characters stay whole", k45 + "\r\n", 10, {k45}},
      {"60 characters broken at 30",
       std::string(29, 'a') + "\n" + std::string(30, 'b'),
       10,
       {std::string(29, 'a'), std::string(30, 'b')}},
      {"codes 127 to 255 pass", "\x7f\x80\xb0\xff\r\n", 10, {"\x7f\x80\xb0\xff"}},
      {"control codes vanish",
       "a\x01\x1b\x1f"
       "b\r\n"s,
       10,
       {"ab"}},
      {"NUL dropped", "a\0b\r\n"s, 10, {"ab"}},
      {"blanks only count", "   \r\nX\r\n", 1, {"   "}},
      {"nothing after a Ctrl-Z",
       "A\r\n\x1a"
       "B\r\n",
       10,
       {"A"}},
      {"empty lines skipped", "\r\nA\r\n\r\nB", 10, {"A", "B"}},
      {"MAXDIZ 2.5 stops at the table's end", "1\r\n2\r\n3\r\n4\r\n", 2.5f, {"1", "2"}},
      {"MAXDIZ 1.5 stops at the table's end", "1\r\n2\r\n3\r\n", 1.5f, {"1", "2"}},
      {"MAXDIZ 0.4 keeps nothing", "1\r\n2\r\n", 0.4f, {}},
  };
  for (const Case& c : cases) {
    Reader reader(c.maxdiz);
    const std::size_t slots = reader.state.DescriptionLines.size();
    EXPECT_EQ(reader.Read(c.diz), c.lines) << c.what;
    // The file must end up with the kept lines as well, each closed by carriage return and line
    // feed, whatever line ends it came with.
    EXPECT_EQ(reader.fake.File("FILE_ID.DIZ"), DosText(c.lines)) << c.what;
    // With MAXDIZ 2.5 a count of 2 is still below the limit, so the table's end has to stop the
    // reading. The size shows that no slot was added for a third line.
    EXPECT_EQ(reader.state.DescriptionLines.size(), slots) << c.what;
    EXPECT_EQ(reader.state.Found, 1) << c.what;
    EXPECT_EQ(reader.state.ErrorStage, 5) << c.what;
    EXPECT_FALSE(reader.fake.IsOpen(3) || reader.fake.IsOpen(5)) << c.what;
    EXPECT_EQ(reader.fake.Console(), "") << c.what;
  }
}

// Channel 3, stage and Found are dealt with before the open that fails, so the recovery meets
// stage 5 and a closed archive. With Found back at 0, CollectDescription goes to the
// missing-description step without reading.
TEST(DescriptionReader, ClosesTheArchiveBeforeOpeningTheDescription) {
  Reader reader(10);
  reader.fake.SetFile("C:\\ZIPS\\A.ZIP", "archive");
  reader.fake.OpenRead(3, "C:\\ZIPS\\A.ZIP");
  reader.state.ErrorStage = 4;
  reader.state.Found = 0;
  EXPECT_THROW(ReadDescription(reader.state), Failure);  // no FILE_ID.DIZ
  EXPECT_EQ(reader.state.ErrorStage, 5);
  EXPECT_EQ(reader.state.Found, 1);
  EXPECT_FALSE(reader.fake.IsOpen(3));
  reader.state.Found = 0;  // as the stage-5 recovery leaves it
  EXPECT_EQ(CollectDescription(reader.state), Step::HandleMissingDescription);
}

// The file can be opened for reading, so ReadDescription succeeds. The failure comes when the
// clean-up wants to write, and the old content must survive it.
TEST(DescriptionReader, ReadOnlyDescriptionFailsAtTheFirstCleanUp) {
  Reader reader(10);
  reader.fake.SetFile("FILE_ID.DIZ", "Text\r\n", /*read_only=*/true);
  ReadDescription(reader.state);
  EXPECT_THROW(CollectDescription(reader.state), Failure);
  EXPECT_EQ(reader.fake.File("FILE_ID.DIZ"), "Text\r\n");
}

TEST(DescriptionReader, FailedReadIsAFailure) {
  Reader reader(10);
  reader.fake.SetFile("FILE_ID.DIZ", "Text\r\n");
  reader.fake.FailOn("ReadLine", "FILE_ID.DIZ");
  ReadDescription(reader.state);
  EXPECT_THROW(CollectDescription(reader.state), Failure);
}

// A line feed inside a slot becomes a line break in the file, so two slots give three lines, while
// the table keeps the last part, "lines". Slot 3 lies above the count and is neither cleaned nor
// written.
TEST(DescriptionReader, CleanUpClosesAChannelLeftOpenAndRewritesOnlyTheCountedSlots) {
  Reader reader(5);
  reader.fake.SetFile("OTHER.TXT", "");
  reader.fake.OpenWrite(5, "OTHER.TXT");  // left open by a clean-up cut short
  reader.state.DescriptionLines = {"", "one\ttab", "two\nlines", "not counted\t"};
  reader.state.DescriptionCount = 2;
  RewriteDescription(reader.state);
  EXPECT_EQ(reader.fake.File("FILE_ID.DIZ"), "onetab\r\ntwo\r\nlines\r\n");
  EXPECT_EQ(reader.state.DescriptionLines, (Lines{"", "onetab", "lines", "not counted\t"}));
  EXPECT_FALSE(reader.fake.IsOpen(5));
}

// The table is not emptied between archives, so whoever reads it has to stop at DescriptionCount.
// Here the count is 1, and B and C belong to the archive before.
TEST(DescriptionReader, EarlierArchivesLinesStayAboveTheCount) {
  Reader reader(3);
  reader.Read("A\r\nB\r\nC\r\n");
  EXPECT_EQ(reader.Read("Z\r\n"), Lines{"Z"});
  EXPECT_EQ(reader.state.DescriptionLines, (Lines{"", "Z", "B", "C"}));
}

}  // namespace
}  // namespace quillar
