/*
 * Splits the text of a FOR command into variable, items and command, and puts a value into the
 * command. ParseFor eats the text from the left, trimming blanks between the parts and returning
 * nothing at the first one that is missing.
 */
#include "platform/shell/for_command.h"

#include "platform/shell/command_line.h"

namespace quillar {

std::optional<ForCommand> ParseFor(std::string_view text) {
  text = TrimBlanks(text);
  ForCommand result;
  if (text.size() < 2 || text[0] != '%' || text[1] == '%' || text[1] == ' ') return std::nullopt;
  result.variable = std::string(text.substr(0, 2));
  text = TrimBlanks(text.substr(2));
  if (text.size() < 2 || !EqualsIgnoreCase(text.substr(0, 2), "IN")) return std::nullopt;
  text = TrimBlanks(text.substr(2));
  if (text.empty() || text.front() != '(') return std::nullopt;
  std::size_t close = text.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string set(text.substr(1, close - 1));
  // With the separators turned into blanks, "A,B;C" reaches SplitWords as "A B C".
  for (char& c : set) {
    if (c == ',' || c == ';') c = ' ';
  }
  result.items = SplitWords(set);
  text = TrimBlanks(text.substr(close + 1));
  if (text.size() < 3 || !EqualsIgnoreCase(text.substr(0, 2), "DO") ||
      (text[2] != ' ' && text[2] != '\t')) {
    return std::nullopt;
  }
  result.command = std::string(TrimBlanks(text.substr(2)));
  if (result.command.empty()) return std::nullopt;
  return result;
}

std::string SubstituteForVariable(std::string_view command, std::string_view variable,
                                  std::string_view value) {
  std::string out;
  std::size_t i = 0;
  while (i < command.size()) {
    // Inserted values are not scanned again, so a "%V" inside a value stays. The variable must not
    // be empty, or `i` would not advance.
    if (command.substr(i, variable.size()) == variable) {
      out += value;
      i += variable.size();
    } else {
      out += command[i++];
    }
  }
  return out;
}

}  // namespace quillar
