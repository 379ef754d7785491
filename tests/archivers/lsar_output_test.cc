/*
 * Feeds fixed samples of lsar output to two parsers, without running lsar. ParseLsarTest takes the
 * text of a test run and sorts member results into passed, damaged and untested; ParseLsarListing
 * takes the JSON listing and gives its members, or an empty optional when the text is no usable
 * listing. The tests share no state.
 */
#include "platform/archivers/other/lsar_output.h"

#include <gtest/gtest.h>

namespace quillar {
namespace {

// Failed checksums and failed unpacking count as damage, while unsupported methods and wrong
// passwords leave a member untested. A directory line without a result and the closing summary
// count as nothing, and a name may itself contain "... ". Unrecognized input leaves the format
// empty.
TEST(LsarOutput, TestLinesGiveFormatAndEachMembersResult) {
  struct Case {
    const char* text;
    const char* format;
    int passed;
    std::size_t damaged;
    std::size_t untested;
  } const cases[] = {
      {"a.arc: ARC\nLICENSE... OK.\n1 passed, 0 failed.\n", "ARC", 1, 0, 0},
      {"s.rar: RAR (7 volumes)\nexe/... \nA.EXE... OK.\n", "RAR", 1, 0, 0},
      {"r.rar: RAR 5\nA... OK.\nB... Unpacking failed!\nC... Unsupported!\n", "RAR 5", 1, 1, 1},
      {"w.zoo: Zoo\nLICENSE... Checksum failed!\n", "Zoo", 0, 1, 0},
      {"c.arc: ARC\nLICENSE... Wrong password!\n", "ARC", 0, 0, 1},
      {"odd... name.arc: ARC\nodd... name... OK.\n", "ARC", 1, 0, 0},
      {"x.lzs: Couldn't recognize the archive format.\n", "", 0, 0, 0},
      {"", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LsarTestLines lines = ParseLsarTest(c.text);
    EXPECT_EQ(lines.format, c.format);
    EXPECT_EQ(lines.passed, c.passed);
    EXPECT_EQ(lines.damaged.size(), c.damaged);
    EXPECT_EQ(lines.untested.size(), c.untested);
  }
}

TEST(LsarOutput, ListingGivesIndexNameSizeAndKind) {
  // Keys come in varying order, and nested values and escaped quotes must be skipped without
  // losing the place.
  const char* json = R"({
  "lsarFormatVersion": 2,
  "lsarContents": [
    {"XADIndex": 0, "XADFileName": "EXE", "XADIsDirectory": 1, "XADFileSize": 0},
    {"XADFileName": "FILE_ID.DIZ", "XADFileSize": 12, "XADIndex": 1,
     "RAROS": {"x": [1, 2, {"y": "z"}]}, "XADComment": "a \"quoted\" \u0041"},
    {"XADIndex": 2, "XADFileName": "\u0442\u0435.TXT", "XADIsLink": 1},
    {"XADIndex": 3, "XADFileName": "GONE", "ZooIsDeleted": 1}
  ],
  "lsarFormatName": "RAR"
})";
  const std::optional<std::vector<LsarMember>> members = ParseLsarListing(json);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 4u);
  EXPECT_FALSE((*members)[0].is_regular);
  EXPECT_EQ((*members)[1].name, "FILE_ID.DIZ");
  EXPECT_EQ((*members)[1].index, 1u);
  EXPECT_EQ((*members)[1].size, 12u);
  EXPECT_TRUE((*members)[1].is_regular);
  // Each of the two characters outside ASCII becomes one question mark.
  EXPECT_EQ((*members)[2].name, "??.TXT");
  EXPECT_FALSE((*members)[2].is_regular);
  // A member marked as deleted is still listed, but not as a regular file.
  EXPECT_FALSE((*members)[3].is_regular);
}

// The last text nests 100000 brackets, which must be refused without exhausting the stack.
TEST(LsarOutput, ListingsThatAreNotListingsGiveNothing) {
  for (const std::string& text :
       {std::string(""), std::string("Couldn't open archive."), std::string("{\"lsarContents\": ["),
        std::string("{\"lsarContents\": [{\"XADFileName\": \"A\"}]}"),  // no index
        std::string("{\"a\": ") + std::string(100000, '[')}) {
    EXPECT_FALSE(ParseLsarListing(text)) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace quillar
