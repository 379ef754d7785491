#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/archivers/file_stamp.h"
#include "platform/dos/dos_fs.h"
#include "platform/interfaces/platform.h"

namespace quillar {

/// The identities of files named by DOS paths, as the DOS view finds them. With the run's
/// shortcuts, a name the walk would find at its first look (FILE.IDX before every lookup of
/// the duplicate check, an archive of the scanned directory) costs one status there.
class NameIdentities {
 public:
  /// `fs` and `working_directory` outlive it; `shortcuts`: the run's, as the main decided.
  NameIdentities(DosFileSystem& fs, const std::filesystem::path& working_directory, bool shortcuts);

  /// Identity, size and modification time of a file; nothing when it does not exist.
  std::optional<FileIdentity> Identify(std::string_view name);
  /// `Identify` of every name, in order: a directory that names next to one another share
  /// is resolved once for all of them.
  std::vector<std::optional<FileIdentity>> IdentifyAll(const std::vector<std::string>& names);

 private:
  /// Where a bare name of the current directory is looked for first (`FirstHostName`); null
  /// when it is looked up another way, or without the run's shortcuts.
  const std::string* FirstLookPath(std::string_view name);
  /// The same for a name in a directory reached by a relative way of exact names (the
  /// archives of the scanned directory); null otherwise.
  const std::string* FirstLookInDirectory(std::string_view name);

  DosFileSystem& fs_;
  const std::filesystem::path& cwd_;
  bool shortcuts_;
  /// The first looks of the bare names identified so far: a name and its host path, empty
  /// when it is looked up another way.
  std::vector<std::pair<std::string, std::string>> first_looks_;
  /// The directory part of the last name given to `FirstLookInDirectory`, its host directory
  /// when reached by exact names (else empty), and the path of the last look there.
  struct ExactDirectory {
    std::string dos;
    std::string host;
    std::string path;
  };
  std::optional<ExactDirectory> exact_directory_;
};

}  // namespace quillar
