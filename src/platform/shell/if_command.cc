/*
 * Parses the text after IF into one of three conditions and the command that follows it.
 * ParseIfView walks the text with a Cursor, takes an optional NOT and then decides by the next
 * word; anything but ERRORLEVEL or EXIST is read as a comparison. ParseIf runs the same parser and
 * copies the fields over.
 */
#include "platform/shell/if_command.h"

#include "platform/shell/command_line.h"

namespace quillar {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDelimiter(char c) { return IsBlank(c) || c == '=' || c == ',' || c == ';'; }

// Copying a Cursor saves a position to return to. Its words are views into the text passed in,
// which must outlive them.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  void SkipDelimiters() {
    while (pos_ < text_.size() && IsDelimiter(text_[pos_])) ++pos_;
  }
  // A word up to a blank, or also up to "=" with `stop_at_equals`.
  std::string_view Word(bool stop_at_equals) {
    std::size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_]) &&
           !(stop_at_equals && text_[pos_] == '=')) {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }
  bool Take(std::string_view token) {
    // Nothing is consumed unless the whole token matches.
    if (text_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }
  std::string_view Rest() const { return TrimBlanks(text_.substr(pos_)); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool ParseLevel(std::string_view digits, int& level) {
  // Five digits keep the value at 99999 or less, so it cannot overflow an int. `level` is written
  // only on success.
  if (digits.empty() || digits.size() > 5) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  level = value;
  return true;
}

}  // namespace

std::optional<IfCommandView> ParseIfView(std::string_view text) {
  IfCommandView result;
  Cursor cursor(text);
  cursor.SkipBlanks();
  Cursor before_word = cursor;
  std::string_view word = cursor.Word(true);
  if (EqualsIgnoreCase(word, "NOT")) {
    result.negate = true;
    cursor.SkipBlanks();
    before_word = cursor;
    word = cursor.Word(true);
  }
  if (EqualsIgnoreCase(word, "ERRORLEVEL")) {
    result.kind = IfCommand::Kind::kErrorLevel;
    cursor.SkipDelimiters();
    Cursor number = cursor;
    const std::string_view digits = number.Word(true);
    if (!ParseLevel(digits, result.level)) return std::nullopt;
    cursor = number;
  } else if (EqualsIgnoreCase(word, "EXIST")) {
    result.kind = IfCommand::Kind::kExist;
    cursor.SkipDelimiters();
    // An "=" does not end the word here, so it can be part of a file name.
    result.name = cursor.Word(false);
    if (result.name.empty()) return std::nullopt;
  } else {
    result.kind = IfCommand::Kind::kCompare;
    // The word just read belongs to the left side, so reading starts again before it: "A==B DIR"
    // gives "A", "B" and the command "DIR".
    cursor = before_word;
    result.left = cursor.Word(true);
    cursor.SkipBlanks();
    if (!cursor.Take("==")) return std::nullopt;
    cursor.SkipBlanks();
    result.right = cursor.Word(false);
  }
  result.command = cursor.Rest();
  if (result.command.empty()) return std::nullopt;
  return result;
}

std::optional<IfCommand> ParseIf(std::string_view text) {
  const std::optional<IfCommandView> view = ParseIfView(text);
  if (!view) return std::nullopt;
  IfCommand result;
  result.kind = view->kind;
  result.negate = view->negate;
  result.level = view->level;
  result.name = view->name;
  result.left = view->left;
  result.right = view->right;
  result.command = view->command;
  return result;
}

}  // namespace quillar
