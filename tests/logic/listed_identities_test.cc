// The lines of the identities kept beside FILE.IDX: what a line must hold to name a file, and
// fields that a later version adds behind the name, which are ignored.
#include "run/listed_identities.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
  EXPECT_EQ(read->second, (FileIdentity{64768, 12, 345, 1700000000123456789}));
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
  const FileIdentity identity{1, 2, 3, -4};
  const auto read = ParseListedLine(FormatListedLine("A.ZIP", identity));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first, "A.ZIP");
  EXPECT_EQ(read->second, identity);
}

}  // namespace
}  // namespace quillar
