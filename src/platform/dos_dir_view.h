#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillar::dos_view {

/// The DOS names of the entries of one host directory.
/// The maps look into `entries`, so the names are built once and never copied.
struct DirectoryNames {
  DirectoryNames() = default;
  DirectoryNames(const DirectoryNames&) = delete;
  DirectoryNames& operator=(const DirectoryNames&) = delete;
  DirectoryNames(DirectoryNames&&) = default;

  /// (DOS name, host name), in no particular order.
  std::vector<std::pair<std::string, std::string>> entries;
  std::unordered_map<std::string_view, std::size_t> by_dos_name;
  std::unordered_map<std::string_view, std::size_t> by_host_name;
};

/// The DOS names of a set of host names (without "." and ".."), by the rules of
/// `DosFileSystem`: plain names first, twins, then aliases with their collisions.
DirectoryNames BuildNames(std::vector<std::string> host_names);

/// Views of host directories, kept while a directory stays unchanged: keyed on its device and
/// inode, checked against its modification and change times (ns) on every use.
class DirectoryViewCache {
 public:
  /// The names of a host directory; nullptr when it cannot be read.
  std::shared_ptr<const DirectoryNames> Get(const std::filesystem::path& directory);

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
    std::int64_t modified_ns;
    std::int64_t changed_ns;
    bool settled;  ///< built long enough after the last change that a later one shows
    std::shared_ptr<const DirectoryNames> names;
  };

  std::mutex mutex_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
};

}  // namespace quillar::dos_view
