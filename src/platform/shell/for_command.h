#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// "FOR %V IN (set) DO command" taken apart (in a batch file "%%V", which the batch
/// expansion has already made "%V").
struct ForCommand {
  std::string variable;            ///< "%V"
  std::vector<std::string> items;  ///< the set, split at blanks, "," and ";"
  std::string command;
};

/// Parses the text after "FOR". Nothing for a syntax error.
std::optional<ForCommand> ParseFor(std::string_view text);

/// The command with every occurrence of the variable replaced by the value.
std::string SubstituteForVariable(std::string_view command, std::string_view variable,
                                  std::string_view value);

}  // namespace quillar
