/*
 * Checks ParseIf, which splits the text after IF into an optional NOT, a condition and the command
 * to run, and does not run anything. One table holds lines that parse, each giving one of three
 * kinds of condition, and a list holds lines that must give no result.
 */
#include "platform/shell/if_command.h"

#include <gtest/gtest.h>

namespace quillar {
namespace {

using Kind = IfCommand::Kind;

struct IfCase {
  const char* text;
  Kind kind;
  bool negate;
  int level;
  // Joined by a bar so that one field serves both uses; for ERRORLEVEL it is not looked at.
  const char* operand;  // name for EXIST, "left|right" for a comparison
  const char* command;
};

class IfParseTest : public testing::TestWithParam<IfCase> {};

TEST_P(IfParseTest, TakesItApart) {
  const IfCase& c = GetParam();
  std::optional<IfCommand> parsed = ParseIf(c.text);
  ASSERT_TRUE(parsed) << c.text;
  EXPECT_EQ(parsed->kind, c.kind) << c.text;
  EXPECT_EQ(parsed->negate, c.negate) << c.text;
  EXPECT_EQ(parsed->command, c.command) << c.text;
  // Only the field that belongs to the kind is compared, so the 0 and "" in the other rows are
  // mere fillers.
  if (c.kind == Kind::kErrorLevel) {
    EXPECT_EQ(parsed->level, c.level) << c.text;
  }
  if (c.kind == Kind::kExist) {
    EXPECT_EQ(parsed->name, c.operand) << c.text;
  }
  if (c.kind == Kind::kCompare) {
    EXPECT_EQ(parsed->left + "|" + parsed->right, c.operand) << c.text;
  }
}

// The number may follow ERRORLEVEL after a blank, "=" or "==". Blanks around the "==" of a
// comparison are dropped, and %1 stays as written.
INSTANTIATE_TEST_SUITE_P(
    Conditions, IfParseTest,
    testing::Values(
        IfCase{" ERRORLEVEL==1 MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD", Kind::kErrorLevel, false, 1, "",
               "MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD"},
        IfCase{" ERRORLEVEL 1 GOTO bad", Kind::kErrorLevel, false, 1, "", "GOTO bad"},
        IfCase{" errorlevel=255 echo x", Kind::kErrorLevel, false, 255, "", "echo x"},
        IfCase{" NOT ERRORLEVEL 2 echo low", Kind::kErrorLevel, true, 2, "", "echo low"},
        IfCase{" Exist FILE_ID.DIZ Del FILE_ID.DIZ", Kind::kExist, false, 0, "FILE_ID.DIZ",
               "Del FILE_ID.DIZ"},
        IfCase{" not exist *.ZIP echo none", Kind::kExist, true, 0, "*.ZIP", "echo none"},
        IfCase{" %1==x echo y", Kind::kCompare, false, 0, "%1|x", "echo y"},
        IfCase{" abc == abc echo same", Kind::kCompare, false, 0, "abc|abc", "echo same"},
        IfCase{" NOT a==B echo differ", Kind::kCompare, true, 0, "a|B", "echo differ"}));

TEST(ParseIf, SyntaxErrors) {
  // Either the operand or the command is missing, the level is not a number, or a comparison lacks
  // its double "=".
  for (const char* text : {"", " ERRORLEVEL", " ERRORLEVEL x echo", " ERRORLEVEL 1", " EXIST",
                           " EXIST name", " a=b echo", " a echo"}) {
    EXPECT_FALSE(ParseIf(text)) << text;
  }
}

}  // namespace
}  // namespace quillar
