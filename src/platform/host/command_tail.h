#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_fs.h"

namespace quillar {

/// The program's argument text: the arguments joined with single blanks, each absolute host
/// path (existing or not) and each relative one that names an existing host path written in
/// its DOS form first (an absolute path with its drive, a relative one relative, aliases for
/// host names that are not DOS names); then leading blanks
/// removed and a-z upper-cased. No length cut: a path too long for the listing command ends
/// the run there.
std::string BuildCommandTail(const std::vector<std::string>& args, const DosFileSystem& fs,
                             const std::filesystem::path& cwd);

}  // namespace quillar
