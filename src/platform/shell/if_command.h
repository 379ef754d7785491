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

/// Parses the text after "IF". Blanks, tabs, "=", "," and ";" separate the keyword
/// ERRORLEVEL from its number, as COMMAND.COM takes them ("IF ERRORLEVEL==1 MOVE ...").
/// Nothing for a syntax error (no command, a number that is not one, no "==").
std::optional<IfCommand> ParseIf(std::string_view text);

}  // namespace quillar
