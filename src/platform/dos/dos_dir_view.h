#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/directory_names.h"
#include "platform/dos/file_times.h"

namespace quillar::dos_view {

/// Views of host directories, kept while a directory stays unchanged: keyed on its device and
/// inode, checked against its whole stamp on every use.
class DirectoryViewCache {
 public:
  /// Without the run's shortcuts (`keep` false) every view is built anew.
  explicit DirectoryViewCache(bool keep) : keep_(keep) {}

  /// The names of a host directory; nullptr when it cannot be read.
  std::shared_ptr<const DirectoryNames> Get(const std::filesystem::path& directory);

  /// A view that is kept and still current, with whether the directory may be written into
  /// (asked once per view: a change of mode or owner changes the directory's change time).
  struct Current {
    std::shared_ptr<const DirectoryNames> names;
    bool writable = false;
  };
  /// The kept view of a host directory when one stat shows it unchanged and it was built
  /// after the directory settled; nothing otherwise (nothing is read or built then). Always
  /// nothing without the run's shortcuts.
  std::optional<Current> GetIfCurrent(const std::string& directory);

 private:
  struct Key {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return key.device * 31 + key.inode; }
  };
  struct Entry {
    FileStamp stamp;  ///< the directory's as the view was built
    bool settled;     ///< built long enough after the last change that a later one shows
    std::shared_ptr<const DirectoryNames> names;
    std::optional<bool> writable;  ///< asked the first time a caller needs it
  };

  const bool keep_;
  std::mutex mutex_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
};

/// Host paths of directories a walk reached before, kept for the run: a walk passes one
/// without asking the host, because the look for the last name below it confirms the whole
/// way. Without the run's shortcuts nothing is kept.
class KnownDirectories {
 public:
  explicit KnownDirectories(bool keep) : keep_(keep) {}

  bool Contains(const std::string& host_path) const;
  void Add(const std::string& host_path);
  /// Forgets every one: a walk through them did not lead where it did before.
  void Clear();

 private:
  // Enough for the directories of one run; more are dropped all at once.
  static constexpr std::size_t kMaxPaths = 1024;
  const bool keep_;
  mutable std::mutex mutex_;
  std::unordered_set<std::string> paths_;
};

}  // namespace quillar::dos_view
