#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// One entry of a host directory as DOS sees it.
struct DosDirEntry {
  std::string name;       ///< the DOS name shown and matched ("FILE.LST", or an alias "BBSUPL~1")
  std::string host_name;  ///< the host file name
  bool is_directory = false;
  bool is_regular = false;  ///< a regular file (not a link, device, socket)
  bool read_only = false;   ///< the owner's write bit is missing
  std::uint64_t size = 0;
  std::int64_t modified = 0;  ///< seconds since the epoch
};

/// Host directories seen as DOS directories: drive letters, "\" or "/" separators,
/// names matched without regard to case, aliases for host names that are not DOS names.
/// Drive X: is the host directory named by QUILLAR_DRIVE_X; C: is "/" unless set.
/// All host paths it returns are absolute.
class DosFileSystem {
 public:
  /// Drives from the environment (QUILLAR_DRIVE_A to QUILLAR_DRIVE_Z).
  static DosFileSystem FromEnvironment();
  explicit DosFileSystem(std::map<char, std::filesystem::path> drives);

  /// The DOS view of a host directory, sorted by DOS name. Empty when it cannot be read.
  std::vector<DosDirEntry> List(const std::filesystem::path& host_directory) const;

  /// The host path of an existing file or directory named by a DOS path, relative paths taken
  /// against `cwd` (a host directory). Nothing when a component does not resolve.
  std::optional<std::filesystem::path> Resolve(std::string_view dos_path,
                                               const std::filesystem::path& cwd) const;

  /// A DOS path cut into the host directory that holds its last component and that
  /// component as a normalised DOS name (may hold wildcards; empty when the path ends in a
  /// separator or names a drive root). Nothing when the directory part does not resolve.
  struct Parent {
    std::filesystem::path host_directory;
    std::string name;
  };
  std::optional<Parent> ResolveParent(std::string_view dos_path,
                                      const std::filesystem::path& cwd) const;

  /// The host path under which a DOS name is created in a host directory: the existing entry
  /// it matches, else the name itself in capitals.
  std::filesystem::path HostPathFor(const std::filesystem::path& host_directory,
                                    std::string_view dos_name) const;

  /// The DOS form of an absolute host path: the drive whose directory holds it (the longest
  /// such), else C:; "\" separators; each component as its DOS name or alias.
  std::string ToDos(const std::filesystem::path& host_path) const;

  /// The host directory of a drive letter; nothing for a drive that is not set.
  std::optional<std::filesystem::path> DriveRoot(char letter) const;

 private:
  std::map<char, std::filesystem::path> drives_;
};

}  // namespace quillar
