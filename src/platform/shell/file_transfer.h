#pragma once

#include <filesystem>
#include <string>

namespace quillar {

/// How putting a file under a new name went.
enum class PlaceResult {
  kOk,
  kExists,  ///< the destination name is taken; nothing was changed
  kFailed,  ///< an error of the system; the source is untouched, no destination is left
};

/// Copies a regular file to `destination`, which must not exist: the data go into a
/// temporary file beside the destination, reach the disk, and only then take the name, so
/// the destination is either whole or absent. Keeps the source's modification time and
/// permissions. `error` says why on kFailed.
PlaceResult CopyFileNoReplace(const std::filesystem::path& source,
                              const std::filesystem::path& destination, std::string& error);

/// Moves a file to `destination`, which must not exist. On one file system a rename that
/// refuses to replace; across file systems a copy as above, then the source is removed, so an
/// interruption leaves the file in one place or both, never in none.
PlaceResult MoveFileNoReplace(const std::filesystem::path& source,
                              const std::filesystem::path& destination, std::string& error);

/// As `MoveFileNoReplace`, but a rename only, never a copy: fails on another file system.
PlaceResult RenameFileNoReplace(const std::filesystem::path& source,
                                const std::filesystem::path& destination, std::string& error);

/// True when both paths name the same file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

/// True when both are regular files of the same size and the same bytes (or the same file).
bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b);

/// Waits until a file and the directory entry that names it are on the disk. False when the
/// file cannot be opened or the system reports an error.
bool SyncToDisk(const std::filesystem::path& file);

}  // namespace quillar
