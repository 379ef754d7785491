#include "platform/archivers/member_names.h"

#include "platform/dos/dos_names.h"

namespace quillar {

std::optional<std::string> TopLevelDosName(std::string_view member_name) {
  if (member_name.empty() || member_name == "." || member_name == "..") return std::nullopt;
  for (char c : member_name) {
    // "/" puts the member in a folder or at the root; "\" and ":" do the same on DOS.
    if (c == '/' || c == '\\' || c == ':') return std::nullopt;
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  return DosNameFor(member_name);
}

bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view dos_name) {
  std::string normalised = NormaliseDosName(dos_name);
  for (const std::string& pattern : patterns) {
    if (MatchesDosPattern(NormaliseDosName(pattern), normalised)) return true;
  }
  return false;
}

std::string EscapeUnzipPattern(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size() + 4);
  // A leading "-" would make the name an option ("-x" excludes, "-d" names a directory).
  if (!name.empty() && name[0] == '-') escaped.push_back('\\');
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace quillar
