#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/file_times.h"

namespace quillar {

/// Remembers the stored member names of ARJ archives that a test has read, so that an
/// extraction from the same unchanged archive needs no listing run of its own. One of the
/// run's caches (ArchiveCaches); safe to use from several threads; holds only the last few
/// archives.
class ArjListingCache {
 public:
  /// The identity of every file of a listing: a key for `Remember` and `Recall`. Nothing when
  /// one of them cannot be looked at.
  struct Identity {
    std::vector<FileStamp> files;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> IdentityOf(const std::vector<std::filesystem::path>& files);

  /// Remembers the names of an archive (its first volume's host path) whose files had
  /// `identity` while the names were read.
  void Remember(const std::filesystem::path& archive, std::vector<std::filesystem::path> volumes,
                Identity identity, std::vector<std::string> names);

  /// The names remembered for an archive, when none of its files has changed since.
  std::optional<std::vector<std::string>> Recall(const std::filesystem::path& archive);

  /// Forgets everything.
  void Clear();

 private:
  struct Entry {
    std::filesystem::path archive;
    std::vector<std::filesystem::path> volumes;
    Identity identity;
    std::vector<std::string> names;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;  ///< newest last
};

}  // namespace quillar
