/*
 * Judges members one call at a time: a name must convert to a top-level DOS name and match a
 * pattern before it is recorded, and later calls are checked against that record.
 */
#include "platform/archivers/member_selection.h"

#include "platform/archivers/member_names.h"
#include "platform/dos/dos_names.h"

namespace quillar {

std::optional<std::string> MemberSelection::Take(std::string_view member_name, bool is_directory,
                                                 bool is_regular, OutputSink& out) {
  std::optional<std::string> dos_name = TopLevelDosName(member_name);
  if (!dos_name || is_directory || !MatchesAnyPattern(patterns_, *dos_name)) return std::nullopt;
  matched_ = true;
  // Recorded before the kind is checked, so a first member that is not regular still bars a later
  // regular one.
  if (!taken_.insert(NormaliseDosName(*dos_name)).second) {
    WriteLine(out, "  " + *dos_name + ": stored more than once, the first one is taken");
    return std::nullopt;
  }
  if (!is_regular) {
    WriteLine(out, "  " + *dos_name + ": not a regular file, skipped");
    return std::nullopt;
  }
  return dos_name;
}

}  // namespace quillar
