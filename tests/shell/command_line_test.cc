/*
 * Checks how a command line is taken apart before anything runs, and how command names are looked
 * up. ParseCommandLine removes leading @ signs, redirections and the part behind a pipe;
 * SplitCommandWord then divides the command from its arguments, and SplitWords cuts text at
 * blanks. FindCommand maps a name to its table entry, and IsBuiltinCommand tells the splitter
 * where a builtin's name may end early. The functions work on text alone, so no files are needed.
 */
#include "platform/shell/command_line.h"

#include <gtest/gtest.h>

#include "platform/shell/command_table.h"

namespace quillar {
namespace {

// One line and the parts expected from it; a null input or output means that the line has no such
// redirection, which differs from an empty name.
struct RedirectionCase {
  const char* line;
  const char* command;
  const char* input;   // nullptr: none
  const char* output;  // nullptr: none
  bool append;
  bool quiet;
};

class RedirectionTest : public testing::TestWithParam<RedirectionCase> {};

TEST_P(RedirectionTest, CutsTheLine) {
  const RedirectionCase& c = GetParam();
  std::optional<ParsedLine> parsed = ParseCommandLine(c.line);
  ASSERT_TRUE(parsed.has_value()) << c.line;
  EXPECT_EQ(parsed->command, c.command) << c.line;
  EXPECT_EQ(parsed->input.value_or("(none)"), c.input ? c.input : "(none)") << c.line;
  EXPECT_EQ(parsed->output.value_or("(none)"), c.output ? c.output : "(none)") << c.line;
  EXPECT_EQ(parsed->append, c.append) << c.line;
  EXPECT_EQ(parsed->quiet, c.quiet) << c.line;
}

// A target ends at the next blank, so "echo a>b c" writes to b and keeps c as an argument. Only
// the redirection itself is cut out: "copy a <in b >out c" keeps the blanks on both sides and
// leaves two between the words. Blanks at the ends of the command are trimmed, also behind the @.
// A quoted target keeps its quotes as part of the name.
INSTANTIATE_TEST_SUITE_P(
    Lines, RedirectionTest,
    testing::Values(
        RedirectionCase{"DIR E:\\ZIPS /ON > !!!!!!!!.TMP", "DIR E:\\ZIPS /ON", nullptr,
                        "!!!!!!!!.TMP", false, false},
        RedirectionCase{"DIR E:\\ZIPS / > !!!!!!!!.TMP", "DIR E:\\ZIPS /", nullptr, "!!!!!!!!.TMP",
                        false, false},
        RedirectionCase{"PKUNZIP C:\\ZIPS\\A.ZIP FILE_ID.DIZ > nul < QUIL.DAT",
                        "PKUNZIP C:\\ZIPS\\A.ZIP FILE_ID.DIZ", "QUIL.DAT", "nul", false, false},
        RedirectionCase{"MOVE C:\\ZIPS\\A.ZIP C:\\BAD < nul", "MOVE C:\\ZIPS\\A.ZIP C:\\BAD", "nul",
                        nullptr, false, false},
        RedirectionCase{"If Exist @@@@@@@@.BAT Del @@@@@@@@.BAT > nul:",
                        "If Exist @@@@@@@@.BAT Del @@@@@@@@.BAT", nullptr, "nul:", false, false},
        RedirectionCase{"IF ERRORLEVEL==1 MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD > nul",
                        "IF ERRORLEVEL==1 MOVE C:\\ZIPS\\GAME.ZIP C:\\BAD", nullptr, "nul", false,
                        false},
        // Anywhere on the line, glued or not; the last of a kind counts.
        RedirectionCase{">out.txt echo hi", "echo hi", nullptr, "out.txt", false, false},
        RedirectionCase{"echo a>b c", "echo a c", nullptr, "b", false, false},
        RedirectionCase{"type x <in1 <in2 >>log", "type x", "in2", "log", true, false},
        // The text between redirections keeps its own blanks.
        RedirectionCase{"copy a <in b >out c", "copy a  b  c", "in", "out", false, false},
        RedirectionCase{"@Echo OFF", "Echo OFF", nullptr, nullptr, false, true},
        RedirectionCase{"  @  echo hi  ", "echo hi", nullptr, nullptr, false, true},
        // Quotes are plain characters, as in COMMAND.COM.
        RedirectionCase{"echo \"a b\" > \"x\"", "echo \"a b\"", nullptr, "\"x\"", false, false},
        RedirectionCase{"", "", nullptr, nullptr, false, false}));

TEST(ParseCommandLine, RedirectionWithoutTargetIsAnError) {
  EXPECT_FALSE(ParseCommandLine("DIR >").has_value());
  // The first sign is followed by another sign instead of a name, so the whole line fails although
  // the second has its target.
  EXPECT_FALSE(ParseCommandLine("DIR < > x").has_value());
}

TEST(ParseCommandLine, KeepsTheSignsOfABatchName) {
  std::optional<ParsedLine> parsed = ParseCommandLine("@@@@@@@@.BAT");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->quiet);
  // All eight leading signs are taken off, but at_prefix keeps them, so prefix and command
  // together still give the full name @@@@@@@@.BAT.
  EXPECT_EQ(parsed->at_prefix, "@@@@@@@@");
  EXPECT_EQ(parsed->command, ".BAT");
}

TEST(ParseCommandLine, ALineParsedIntoAnEarlierOneKeepsNothingOfIt) {
  ParsedLine parsed;
  // This line fills every field of the result, so whatever the next parse fails to reset shows up
  // in the checks below.
  ASSERT_TRUE(ParseCommandLineInto("@@type x <in >>out | more", parsed));
  ASSERT_TRUE(ParseCommandLineInto("echo hi", parsed));
  EXPECT_FALSE(parsed.quiet);
  EXPECT_EQ(parsed.at_prefix, "");
  EXPECT_EQ(parsed.command, "echo hi");
  EXPECT_FALSE(parsed.input || parsed.output || parsed.append || parsed.pipe_to);
  // A failed parse may leave the object half filled; the next one must still start afresh.
  EXPECT_FALSE(ParseCommandLineInto("DIR >", parsed));
  ASSERT_TRUE(ParseCommandLineInto("@DIR > x", parsed));
  EXPECT_EQ(parsed.command, "DIR");
  EXPECT_EQ(parsed.output.value_or(""), "x");
  EXPECT_TRUE(parsed.quiet);
}

TEST(ParseCommandLine, SplitsAPipe) {
  std::optional<ParsedLine> parsed = ParseCommandLine("type a.txt | sort > b");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->command, "type a.txt");
  EXPECT_FALSE(parsed->output);
  // The right side is handed on unparsed, with its leading blank and its own redirection, so the
  // output of the left side stays unset.
  EXPECT_EQ(parsed->pipe_to.value_or(""), " sort > b");
}

TEST(SplitCommandWord, EndsABuiltinAtSwitchesAndPaths) {
  struct Case {
    const char* text;
    const char* word;
    const char* rest;
  };
  // A builtin's name may end at a slash, dot or backslash without a blank: DIR/W gives DIR and /W.
  // DIRX is not a builtin and ends at its blank, and a host path keeps its slashes. The rest keeps
  // its leading blank.
  for (const Case& c :
       {Case{"DIR/W", "DIR", "/W"}, Case{"cd..", "cd", ".."}, Case{"CD\\", "CD", "\\"},
        Case{"ECHO.", "ECHO", "."}, Case{"echo hi there", "echo", " hi there"},
        Case{"@@@@@@@@.BAT", "@@@@@@@@.BAT", ""},
        Case{"C:/usr/bin/true x", "C:/usr/bin/true", " x"}, Case{"DIRX /W", "DIRX", " /W"}}) {
    CommandWord split = SplitCommandWord(c.text, &IsBuiltinCommand);
    EXPECT_EQ(split.word, c.word) << c.text;
    EXPECT_EQ(split.rest, c.rest) << c.text;
  }
}

TEST(SplitWords, BlanksAndTabsSeparate) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  for (const Case& c :
       {Case{"", {}}, Case{" \t ", {}}, Case{"a", {"a"}}, Case{"  a\tb  c ", {"a", "b", "c"}},
        Case{"/W\t\t*.ZIP", {"/W", "*.ZIP"}}}) {
    EXPECT_EQ(SplitWords(c.text), c.words) << c.text;
    // CountWords has to agree with SplitWords on the same text, also where blanks alone give no
    // words.
    EXPECT_EQ(CountWords(c.text), c.words.size()) << c.text;
    // The word already there shows that AppendWords adds to the vector and does not clear it.
    std::vector<std::string> appended = {"first"};
    AppendWords(c.text, appended);
    std::vector<std::string> expected = {"first"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(appended, expected) << c.text;
  }
}

TEST(DeviceNames, NullDeviceInEverySpelling) {
  // The whole base name decides, after the directory, the extension and a final colon are set
  // aside. NULL and NUL1 therefore do not match, nor does CONFIG.SYS count as CON.
  for (const char* name : {"nul", "NUL", "nul:", "NUL:", "Nul", "nul.txt", "C:\\BAD\\NUL"}) {
    EXPECT_TRUE(IsNullDeviceName(name)) << name;
  }
  for (const char* name : {"NULL", "NUL1", "ANUL", "QUIL.DAT", "CON"}) {
    EXPECT_FALSE(IsNullDeviceName(name)) << name;
  }
  EXPECT_TRUE(IsConsoleDeviceName("con:"));
  EXPECT_FALSE(IsConsoleDeviceName("CONFIG.SYS"));
}

TEST(CommandTable, AliasesShareAHandlerAndArchiversHaveFileNames) {
  ASSERT_NE(FindCommand("erase"), nullptr);
  EXPECT_EQ(FindCommand("ERASE")->handler, FindCommand("Del")->handler);
  // The archivers are found with or without .EXE and give the very same entry; DIR has no such
  // file name, so DIR.EXE finds nothing.
  EXPECT_EQ(FindCommand("pkunzip.exe"), FindCommand("PKUNZIP"));
  EXPECT_EQ(FindCommand("Arj"), FindCommand("ARJ.EXE"));
  EXPECT_EQ(FindCommand("DIR.EXE"), nullptr);
  EXPECT_EQ(FindCommand("unzip"), nullptr);
  EXPECT_EQ(FindCommand(""), nullptr);
}

TEST(CommandTable, EveryEntryIsFoundByItsNameInAnyCase) {
  for (const CommandEntry& entry : CommandTable()) {
    std::string lower(entry.name);
    for (char& c : lower) c = ToLowerAscii(c);
    // Comparing addresses also catches duplicates: of two entries whose names differ at most in
    // case, a lookup can return only one, and the other would fail here. The added x shows that a
    // mere beginning does not match.
    EXPECT_EQ(FindCommand(entry.name), &entry) << entry.name;
    EXPECT_EQ(FindCommand(lower), &entry) << entry.name;
    EXPECT_EQ(FindCommand(lower + "x"), nullptr) << entry.name;
  }
}

}  // namespace
}  // namespace quillar
