/*
 * Checks the text side of batch files without running a shell: splitting into lines, expanding
 * percent signs and matching labels.
 */
#include <gtest/gtest.h>

#include "platform/shell/batch.h"

namespace quillar {
namespace {

TEST(SplitBatchText, DosLineEndsAndCtrlZ) {
  EXPECT_EQ(SplitBatchText("@Echo OFF\r\nPKUNZIP -t A.ZIP > nul\r\n"),
            (std::vector<std::string>{"@Echo OFF", "PKUNZIP -t A.ZIP > nul"}));
  EXPECT_EQ(SplitBatchText("a\nb"), (std::vector<std::string>{"a", "b"}));
  // The literal is split because \x1ad would be one hex escape. Everything behind the Ctrl-Z is
  // dropped.
  EXPECT_EQ(SplitBatchText("a\rb\r\n\r\nc\x1a"
                           "d\r\n"),
            (std::vector<std::string>{"a", "b", "", "c"}));
  // The first CR ends a and the CR LF ends an empty line. The last LF ends another empty line but
  // starts no further one.
  EXPECT_EQ(SplitBatchText("a\r\r\nb\n\n"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_TRUE(SplitBatchText("").empty());
}

TEST(ExpandBatchLine, ArgumentsVariablesAndPercentSigns) {
  std::vector<std::string> args = {"TEST.BAT", "one", "two"};
  VariableLookup lookup = [](std::string_view name) -> std::optional<std::string> {
    if (name == "DIR" || name == "dir") return std::string("C:\\BAD");
    return std::nullopt;
  };
  struct Case {
    const char* line;
    const char* expanded;
  };
  // A missing argument and an unset variable expand to nothing, %% gives one sign, and a sign
  // without a partner is dropped.
  for (const Case& c : {Case{"echo %0 %1 %2 [%3]", "echo TEST.BAT one two []"},
                        Case{"MOVE %1 %DIR%", "MOVE one C:\\BAD"}, Case{"echo %UNSET%.", "echo ."},
                        Case{"echo 100%%", "echo 100%"}, Case{"echo 50% off", "echo 50 off"},
                        Case{"echo %", "echo "}}) {
    EXPECT_EQ(ExpandBatchLine(c.line, args, lookup), c.expanded) << c.line;
    // The old text is longer than each result, so leftovers would show.
    std::string reused = "an earlier, longer line than any of these";
    ExpandBatchLineInto(c.line, args, lookup, reused);
    EXPECT_EQ(reused, c.expanded) << c.line;
  }
}

TEST(IsLabelLine, MatchesWithoutCaseOnEightCharacters) {
  EXPECT_TRUE(IsLabelLine(":bad", "BAD"));
  EXPECT_TRUE(IsLabelLine("  :Loop rest", "loop"));
  // The names differ only in the ninth character, which is ignored.
  EXPECT_TRUE(IsLabelLine(":ABCDEFGHX", "ABCDEFGHY"));
  EXPECT_FALSE(IsLabelLine(":bad2", "bad"));
  EXPECT_FALSE(IsLabelLine("bad", "bad"));
  EXPECT_FALSE(IsLabelLine(":", ""));
}

}  // namespace
}  // namespace quillar
