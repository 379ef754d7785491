/*
 * Takes a command line apart in stages: redirections and the pipe's tail come off first, then the
 * command word, then the arguments are cut into words. The scanning works on views; the functions
 * that return strings of their own wrap those that return views or fill an object of the caller's.
 * A blank is a space or a tab throughout. The device tests at the end reduce a name to its stem
 * before comparing it.
 */
#include "platform/shell/command_line.h"

#include <cctype>

namespace quillar {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsRedirection(char c) { return c == '<' || c == '>' || c == '|'; }

bool EndsTarget(char c) { return IsBlank(c) || IsRedirection(c); }

// The device part of a name: the last component, without a trailing colon and extension.
std::string_view DeviceStem(std::string_view name) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] != '\\' && name[start - 1] != '/') --start;
  name.remove_prefix(start);
  // A drive with no slash behind it is still on the name here, as in "C:NUL". The cast is needed
  // because isalpha is undefined for negative char values.
  if (name.size() > 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.remove_prefix(2);
  }
  while (!name.empty() && name.back() == ':') name.remove_suffix(1);
  // The cut is at the first point, so "NUL.TAR.GZ" also gives "NUL".
  std::size_t point = name.find('.');
  if (point != std::string_view::npos) name = name.substr(0, point);
  return name;
}

// Blanks and tabs off both ends of a string, in place.
void TrimBlanksInPlace(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  // The tail goes first, so that the erase below moves only characters that stay.
  text.resize(end);
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  text.erase(0, start);
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool ParseCommandLineInto(std::string_view line, ParsedLine& parsed) {
  // What a line before left is cleared; the strings keep their room.
  parsed.quiet = false;
  parsed.at_prefix.clear();
  parsed.command.clear();
  parsed.input.reset();
  parsed.output.reset();
  parsed.append = false;
  parsed.pipe_to.reset();
  std::string_view rest = TrimBlanks(line);
  // "@" keeps the line from being echoed; COMMAND.COM takes any number of them.
  while (!rest.empty() && rest.front() == '@') {
    parsed.quiet = true;
    std::string_view after = TrimBlanks(rest.substr(1));
    // `rest` has no blanks at its end, so the difference in size is exactly the "@" and the blanks
    // after it. "@ @dir" adds "@ " and then "@", and leaves "dir".
    parsed.at_prefix += rest.substr(0, rest.size() - after.size());
    rest = after;
  }
  // The command is the line less its redirections: copied in runs between them, into room
  // taken once.
  std::string& command = parsed.command;
  command.reserve(rest.size());
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t special = i;
    while (special < rest.size() && !IsRedirection(rest[special])) ++special;
    command.append(rest.substr(i, special - i));
    if (special == rest.size()) break;
    i = special;
    const char c = rest[i];
    if (c == '|') {
      // The first "|" ends the parse, so later redirections belong to the text behind it: "a > x |
      // b > y" gives output "x" and pipe_to " b > y".
      parsed.pipe_to.emplace(rest.substr(i + 1));
      break;
    }
    bool append = c == '>' && i + 1 < rest.size() && rest[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !EndsTarget(rest[i])) ++i;
    // No target: the line ends here, or another sign follows, as in "dir >" or "dir > > x".
    if (i == start) return false;
    std::string_view target = rest.substr(start, i - start);
    if (c == '<') {
      parsed.input.emplace(target);
    } else {
      parsed.output.emplace(target);
      // Set together with the target, so the last redirection decides both: "dir > a >> b" leaves
      // "b" with append true.
      parsed.append = append;
    }
  }
  // Only the ends are trimmed. Blanks on both sides of a removed redirection stay, so "dir > x /w"
  // becomes "dir  /w".
  TrimBlanksInPlace(command);
  return true;
}

std::optional<ParsedLine> ParseCommandLine(std::string_view line) {
  std::optional<ParsedLine> parsed(std::in_place);
  if (!ParseCommandLineInto(line, *parsed)) parsed.reset();
  return parsed;
}

CommandWordView SplitCommandWordView(std::string_view text, bool (*is_builtin)(std::string_view)) {
  text = TrimBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  // A word known as a whole is left in one piece, and a null predicate turns the further cutting
  // off.
  if (is_builtin != nullptr && !is_builtin(word)) {
    // COMMAND.COM ends a built-in's name at a switch or a path character too.
    std::size_t cut = word.find_first_of("/\\.");
    // The shortest part is tried first: "CD..\X" is cut at 2, where "CD" is known. If no part is
    // known, `end` still covers the whole word, as for "FOO.BAT". A word that begins with one of
    // these characters is not cut at all.
    while (cut != std::string_view::npos && cut > 0) {
      if (is_builtin(word.substr(0, cut))) {
        end = cut;
        break;
      }
      cut = word.find_first_of("/\\.", cut + 1);
    }
  }
  // Both views together are the trimmed text, with nothing dropped between them: "DIR/W" gives
  // "DIR" and "/W".
  return CommandWordView{text.substr(0, end), text.substr(end)};
}

CommandWord SplitCommandWord(std::string_view text, bool (*is_builtin)(std::string_view)) {
  const CommandWordView split = SplitCommandWordView(text, is_builtin);
  return CommandWord{std::string(split.word), std::string(split.rest)};
}

std::size_t CountWords(std::string_view text) {
  std::size_t count = 0;
  bool in_word = false;
  for (char c : text) {
    const bool blank = IsBlank(c);
    // A word is counted at its first character, on the step from blank to non-blank.
    if (!blank && !in_word) ++count;
    in_word = !blank;
  }
  return count;
}

void AppendWords(std::string_view text, std::vector<std::string>& words) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    // Trailing blanks leave start at the end of the text, which must not add an empty word.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  // CountWords follows the same rule as AppendWords, so the vector is allocated once.
  words.reserve(CountWords(text));
  AppendWords(text, words);
  return words;
}

bool IsNullDeviceName(std::string_view name) { return EqualsIgnoreCase(DeviceStem(name), "NUL"); }

bool IsConsoleDeviceName(std::string_view name) {
  // Unlike the null device, a directory in front rules the console out: "con:" and "C:CON" match,
  // "C:\CON" does not.
  return name.find_first_of("\\/") == std::string_view::npos &&
         EqualsIgnoreCase(DeviceStem(name), "CON");
}

}  // namespace quillar
