#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillar {

/// The hidden folder, in the directory an archive lies in, where the archives kept rather
/// than deleted go.
inline constexpr const char* kKeptFolder = ".quillar-kept";

/// The archives this run keeps rather than deletes: each moved into a folder of this run's
/// own under ".quillar-kept" of the directory it lies in, made at its first use.
class KeptArchives {
 public:
  /// Moves the file at `host` (known to the user as `name`) into this run's folder beside
  /// it, never over another file, and returns where it is kept. Throws `Failure` when it
  /// cannot be moved; the file then stays where it was.
  std::string Keep(const std::filesystem::path& host, std::string_view name);

 private:
  /// This run's folder for the archives kept aside in `directory`, made at its first use.
  const std::filesystem::path& Folder(const std::filesystem::path& directory);

  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> folders_;
};

}  // namespace quillar
