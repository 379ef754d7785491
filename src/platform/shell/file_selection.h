#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_fs.h"

namespace quillar {

/// The files a DOS name (wildcards allowed) picks out of one directory.
struct FileSelection {
  std::filesystem::path directory;  ///< host directory
  std::string pattern;              ///< the normalised DOS name or pattern
  std::vector<DosDirEntry> files;   ///< regular files that match, in name order
};

/// Selects the regular files a DOS path names; a path naming a directory selects all its
/// files ("*.*"). Hidden files are never selected. Nothing when the directory part does not
/// resolve.
std::optional<FileSelection> SelectFiles(const DosFileSystem& fs, const std::filesystem::path& cwd,
                                         std::string_view dos_path);

/// The DOS path of a name in a directory: "C:\BAD" and "GAME.ZIP" give "C:\BAD\GAME.ZIP".
std::string JoinDosPath(std::string_view dos_directory, std::string_view name);

/// A new name made from a name and a pattern as REN and COPY make it: in each of the name
/// part and the extension "?" keeps the old character, "*" keeps the rest of the old part.
std::string ApplyNamePattern(std::string_view name, std::string_view pattern);

/// True when a directory's DOS view holds an entry of this DOS name.
bool DirectoryHasName(const DosFileSystem& fs, const std::filesystem::path& directory,
                      std::string_view dos_name);

}  // namespace quillar
