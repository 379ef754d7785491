#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillar {

/// An IF command taken apart.
struct IfCommand {
  enum class Kind { kErrorLevel, kExist, kCompare };
  Kind kind = Kind::kCompare;
  bool negate = false;  ///< IF NOT
  int level = 0;        ///< kErrorLevel: true when ERRORLEVEL is this or more
  std::string name;     ///< kExist: the DOS name, wildcards allowed
  std::string left;     ///< kCompare: the two texts, compared with case
  std::string right;
  std::string command;  ///< what runs when the condition holds
};

/// `IfCommand` as views into the text it was parsed from.
struct IfCommandView {
  IfCommand::Kind kind = IfCommand::Kind::kCompare;
  bool negate = false;
  int level = 0;
  std::string_view name;
  std::string_view left;
  std::string_view right;
  std::string_view command;
};

/// Parses the text after "IF". Blanks, tabs, "=", "," and ";" separate the keyword
/// ERRORLEVEL from its number, as COMMAND.COM takes them ("IF ERRORLEVEL==1 MOVE ...").
/// Nothing for a syntax error (no command, a number that is not one, no "==").
std::optional<IfCommand> ParseIf(std::string_view text);

/// `ParseIf` without copies: the views point into `text`.
std::optional<IfCommandView> ParseIfView(std::string_view text);

}  // namespace quillar
