#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// The DOS name a member is written under when it sits at the top level of the archive:
/// nothing for a name in a folder and for one that could leave the directory ("..", an
/// absolute path, a drive letter, a "\" or "/" inside, control characters).
std::optional<std::string> TopLevelDosName(std::string_view member_name);

/// True when the DOS name matches one of the patterns (DOS wildcards, case ignored).
bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view dos_name);

/// The name as a pattern that Info-ZIP unzip matches only against itself: its wildcard
/// characters, the backslash and a leading "-" are escaped.
std::string EscapeUnzipPattern(std::string_view name);

}  // namespace quillar
