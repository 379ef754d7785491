#include "platform/shell/command_line.h"

#include <cctype>

namespace quillar {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EndsTarget(char c) { return IsBlank(c) || c == '<' || c == '>' || c == '|'; }

// The device part of a name: the last component, without a trailing colon and extension.
std::string DeviceStem(std::string_view name) {
  std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.size() > 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.remove_prefix(2);
  }
  while (!name.empty() && name.back() == ':') name.remove_suffix(1);
  std::size_t point = name.find('.');
  if (point != std::string_view::npos) name = name.substr(0, point);
  return ToUpperAscii(name);
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<ParsedLine> ParseCommandLine(std::string_view line) {
  ParsedLine parsed;
  std::string_view rest = TrimBlanks(line);
  // "@" keeps the line from being echoed; COMMAND.COM takes any number of them.
  while (!rest.empty() && rest.front() == '@') {
    parsed.quiet = true;
    std::string_view after = TrimBlanks(rest.substr(1));
    parsed.at_prefix += rest.substr(0, rest.size() - after.size());
    rest = after;
  }
  std::string command;
  std::size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (c == '|') {
      parsed.pipe_to = std::string(rest.substr(i + 1));
      break;
    }
    if (c != '<' && c != '>') {
      command += c;
      ++i;
      continue;
    }
    bool append = c == '>' && i + 1 < rest.size() && rest[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !EndsTarget(rest[i])) ++i;
    if (i == start) return std::nullopt;
    std::string target(rest.substr(start, i - start));
    if (c == '<') {
      parsed.input = target;
    } else {
      parsed.output = target;
      parsed.append = append;
    }
  }
  parsed.command = std::string(TrimBlanks(command));
  return parsed;
}

CommandWord SplitCommandWord(std::string_view text, bool (*is_builtin)(std::string_view)) {
  text = TrimBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  if (is_builtin != nullptr && !is_builtin(word)) {
    // COMMAND.COM ends a built-in's name at a switch or a path character too.
    std::size_t cut = word.find_first_of("/\\.");
    while (cut != std::string_view::npos && cut > 0) {
      if (is_builtin(word.substr(0, cut))) {
        end = cut;
        break;
      }
      cut = word.find_first_of("/\\.", cut + 1);
    }
  }
  CommandWord result;
  result.word = std::string(text.substr(0, end));
  result.rest = std::string(text.substr(end));
  return result;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

bool IsNullDeviceName(std::string_view name) { return DeviceStem(name) == "NUL"; }

bool IsConsoleDeviceName(std::string_view name) {
  return name.find_first_of("\\/") == std::string_view::npos && DeviceStem(name) == "CON";
}

}  // namespace quillar
