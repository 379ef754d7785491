/*
 * Checks three helpers for archive member names: one turns a name into its upper-case DOS form or
 * refuses it, one holds a DOS name against a list of patterns, and one escapes a name for use as
 * an unzip pattern.
 */
#include "platform/archivers/member_names.h"

#include <gtest/gtest.h>

namespace quillar {
namespace {

TEST(MemberNames, OnlyNamesThatStayAtTheTopLevelHaveADosName) {
  EXPECT_EQ(TopLevelDosName("FILE_ID.DIZ"), "FILE_ID.DIZ");
  EXPECT_EQ(TopLevelDosName("file_id.diz"), "FILE_ID.DIZ");
  // A refused name gives nullopt, not its last part: "SUB/FILE_ID.DIZ" must not shrink to
  // "FILE_ID.DIZ".
  for (const char* name : {"", ".", "..", "SUB/FILE_ID.DIZ", "../FILE_ID.DIZ", "/FILE_ID.DIZ",
                           "..\\FILE_ID.DIZ", "C:\\FILE_ID.DIZ", "C:FILE_ID.DIZ", "A\nB", "DIR/"}) {
    EXPECT_EQ(TopLevelDosName(name), std::nullopt) << name;
  }
}

TEST(MemberNames, PatternsMatchDosNamesWithoutRegardToCase) {
  EXPECT_TRUE(MatchesAnyPattern({"FILE_ID.DIZ"}, "FILE_ID.DIZ"));
  EXPECT_TRUE(MatchesAnyPattern({"file_id.diz"}, "FILE_ID.DIZ"));
  EXPECT_TRUE(MatchesAnyPattern({"README.TXT", "*.DIZ"}, "FILE_ID.DIZ"));
  EXPECT_FALSE(MatchesAnyPattern({"FILE_ID.TXT"}, "FILE_ID.DIZ"));
  // An empty list matches nothing.
  EXPECT_FALSE(MatchesAnyPattern({}, "FILE_ID.DIZ"));
}

TEST(MemberNames, UnzipPatternsAreEscaped) {
  EXPECT_EQ(EscapeUnzipPattern("FILE_ID.DIZ"), "FILE_ID.DIZ");
  EXPECT_EQ(EscapeUnzipPattern("a[1]*?.txt"), "a\\[1\\]\\*\\?.txt");
  EXPECT_EQ(EscapeUnzipPattern("back\\slash"), "back\\\\slash");
  EXPECT_EQ(EscapeUnzipPattern("-x"), "\\-x");
}

}  // namespace
}  // namespace quillar
