// The interpreter's parsers on one input: batch text and lines, labels, redirections, IF, FOR
// and the device names. Each is checked for what its callers rely on.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/shell/batch.h"
#include "platform/shell/command_line.h"
#include "platform/shell/command_table.h"
#include "platform/shell/for_command.h"
#include "platform/shell/if_command.h"

using namespace quillar;

namespace {

bool HasAny(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

// Drops the same two characters that may not appear inside a word from SplitWords, so the joined
// words can be compared with the line.
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

void CheckBatchText(std::string_view bytes) {
  const std::vector<std::string> lines = SplitBatchText(bytes);
  // A text with n end characters has at most n + 1 lines. A CR LF pair counts as two, so this is
  // an upper bound only: "a\r\nb" allows three lines. Without a Ctrl-Z, find gives npos and substr
  // takes the whole text.
  std::size_t ends = 1;
  for (char c : bytes.substr(0, bytes.find('\x1a'))) ends += c == '\n' || c == '\r';
  FUZZ_CHECK(lines.size() <= ends);
  for (const std::string& line : lines) FUZZ_CHECK(!HasAny(line, std::string_view("\r\n\x1a", 3)));
}

void CheckCommandLine(std::string_view line) {
  const auto parsed = ParseCommandLine(line);
  // Only a line with a redirection or pipe character may be refused; any other line must parse.
  if (!HasAny(line, "<>|")) FUZZ_CHECK(parsed);
  if (!parsed) return;
  FUZZ_CHECK(parsed->command == TrimBlanks(parsed->command));
  FUZZ_CHECK(!HasAny(parsed->command, "<>|"));
  // A line's own "@" signs are taken off its front.
  if (TrimBlanks(line).substr(0, 1) == "@") FUZZ_CHECK(parsed->quiet);
  // An absent target is fine, but one that is present must be a single bare word, with no blank or
  // operator left in it.
  for (const auto& target : {parsed->input, parsed->output}) {
    if (target) FUZZ_CHECK(!target->empty() && !HasAny(*target, " \t<>|"));
  }
  FUZZ_CHECK(parsed->pipe_to.has_value() == HasAny(line, "|"));
  // With no operator and no "@" there is nothing to take out, so only the outer blanks may go.
  if (!HasAny(line, "<>|@")) {
    FUZZ_CHECK(parsed->command == TrimBlanks(line) && !parsed->input && !parsed->output);
  }
  // The command text left is plain: parsing it again takes nothing more out.
  const auto again = ParseCommandLine(parsed->command);
  FUZZ_CHECK(again && !again->input && !again->output);
  // A command that still begins with "@" is left out, because a second parse may take that sign
  // off.
  if (parsed->command.substr(0, 1) != "@") FUZZ_CHECK(again->command == parsed->command);

  const CommandWord split = SplitCommandWord(parsed->command, IsBuiltinCommand);
  // The split may fall anywhere the parser likes, but the two parts put together must give the
  // command back, blanks included.
  FUZZ_CHECK(split.word + split.rest == parsed->command);
  FUZZ_CHECK(!HasAny(split.word, " \t"));
  std::string joined;
  for (const std::string& word : SplitWords(line)) {
    FUZZ_CHECK(!word.empty() && !HasAny(word, " \t"));
    joined += word;
  }
  // No character is lost, added or moved: " a b\tc" gives the words a, b and c, and both sides are
  // "abc".
  FUZZ_CHECK(joined == WithoutBlanks(line));
}

// Text that is not a valid IF is simply passed over; the checks hold for what the parser accepts,
// where a command must always follow the condition.
void CheckIf(std::string_view text) {
  const auto parsed = ParseIf(text);
  if (!parsed) return;
  FUZZ_CHECK(!TrimBlanks(parsed->command).empty());
  if (parsed->kind == IfCommand::Kind::kErrorLevel) FUZZ_CHECK(parsed->level >= 0);
  if (parsed->kind == IfCommand::Kind::kExist) FUZZ_CHECK(!parsed->name.empty());
}

void CheckFor(std::string_view text) {
  const auto parsed = ParseFor(text);
  if (!parsed) return;
  // The percent sign is kept as part of the variable, so the shortest one is two characters long,
  // such as %A.
  FUZZ_CHECK(parsed->variable.size() >= 2 && parsed->variable.front() == '%');
  for (const std::string& item : parsed->items) FUZZ_CHECK(!item.empty() && !HasAny(item, " \t,;"));
  // A variable put in for itself changes nothing.
  FUZZ_CHECK(SubstituteForVariable(parsed->command, parsed->variable, parsed->variable) ==
             parsed->command);
}

void CheckExpansion(std::string_view line) {
  const VariableLookup none = [](std::string_view) { return std::nullopt; };
  if (!HasAny(line, "%")) FUZZ_CHECK(ExpandBatchLine(line, {}, none) == line);
  // Every "%" doubled comes back as the text itself, whatever variables are set.
  std::string escaped;
  for (char c : line) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  // This lookup has a value for every name, and the call passes an argument as well, so a wrong
  // expansion would show: "a%1b" is escaped to "a%%1b" and must come back as "a%1b", not "aONEb".
  const VariableLookup all = [](std::string_view) { return std::string("VALUE"); };
  FUZZ_CHECK(ExpandBatchLine(escaped, {"X.BAT", "ONE"}, all) == line);
}

void CheckLabel(std::string_view line) {
  const std::vector<std::string> words = SplitWords(line);
  if (words.empty()) return;
  // A label is named without its colon.
  const std::string label = words.front().substr(words.front().find_first_not_of(':') == 0 ? 0 : 1);
  // One leading colon has been taken off, so ":LOOP" and "LOOP" both give LOOP. A lone ":" leaves
  // nothing and "::X" leaves ":X"; neither is used as a label here.
  if (label.empty() || label.front() == ':') return;
  FUZZ_CHECK(IsLabelLine(":" + label, label));
  FUZZ_CHECK(IsLabelLine(":" + label + " comment", ToUpperAscii(label)));
  // Whether or not the line is a label line, the case of the label asked for must not change the
  // answer.
  FUZZ_CHECK(IsLabelLine(line, label) == IsLabelLine(line, ToUpperAscii(label)));
}

void CheckDeviceNames(std::string_view name) {
  FUZZ_CHECK(IsNullDeviceName(name) == IsNullDeviceName(ToUpperAscii(name)));
  FUZZ_CHECK(IsConsoleDeviceName(name) == IsConsoleDeviceName(ToUpperAscii(name)));
  FUZZ_CHECK(!(IsNullDeviceName(name) && IsConsoleDeviceName(name)));
  // The name becomes a directory in the path, so it must be one plain component: ZIPS gives
  // C:\ZIPS\nul, which must still be the null device. The length 7 is spelled out because the set
  // ends in a NUL, which a plain C string would drop.
  if (!HasAny(name, std::string_view(" \t:.\\/\0", 7)) && !name.empty()) {
    const std::string directory = "C:\\" + std::string(name) + "\\";
    FUZZ_CHECK(IsNullDeviceName(directory + "nul"));
    FUZZ_CHECK(IsNullDeviceName(directory + "NUL:"));
  }
}

}  // namespace

// The raw bytes go to the batch splitter first. Each resulting line is then given to all the line
// checks, whether or not it looks like an IF, a FOR or a label, so the parsers also meet text
// meant for the others.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckBatchText(bytes);
  // The interpreter takes the batch text line by line, so the line parsers see no line ends.
  for (const std::string& line : SplitBatchText(bytes)) {
    CheckCommandLine(line);
    CheckIf(line);
    CheckFor(line);
    CheckExpansion(line);
    CheckLabel(line);
    CheckDeviceNames(line);
  }
  return 0;
}
