#include <string>

#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/held_files.h"

namespace quillar {

std::optional<std::string> DosFileSystem::FirstHostName(std::string_view dos_name) {
  if (!dos_paths::IsBareName(dos_name)) return std::nullopt;
  std::string name = NormaliseDosName(dos_name);
  // The lookup of a name in its directory tries the capitals first, and an entry found under
  // them is its answer; names that are no DOS names, "." and "..", and work files that may be
  // held in memory go other ways.
  if (!IsDosName(name) || HeldFiles::IsWorkName(name)) return std::nullopt;
  return name;
}

}  // namespace quillar
