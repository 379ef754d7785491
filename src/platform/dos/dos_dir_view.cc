/*
 * Keeps the DOS views of host directories and a set of known host paths, each behind its own
 * mutex. Get takes one stat, hands out the kept view if it is settled and its stamp still matches,
 * and otherwise reads the names, builds a view and stores it. GetIfCurrent answers only from what
 * Get stored. With keep_ false nothing is stored.
 */
#include "platform/dos/dos_dir_view.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/file_times.h"
#include "platform/interfaces/failure.h"

namespace quillar::dos_view {
namespace {

// A view built before a later change of the directory would show in its times is built
// again on its next use (see FileStamp::SettledFor).
// Enough for the directories of one run; more are dropped all at once.
constexpr std::size_t kMaxCachedDirectories = 256;

bool ReadHostNames(const std::filesystem::path& directory, HostNameList& names) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    ThrowIfOutOfResources(errno, "cannot read the directory " + directory.string());
    return false;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, closedir);
  while (const struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.Add(name);
  }
  return true;
}

}  // namespace

std::shared_ptr<const DirectoryNames> DirectoryViewCache::Get(
    const std::filesystem::path& directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  const Key key{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  // Taken before the names are read, so a change during the read leaves the older stamp in the
  // entry and a later stat can tell the difference.
  const FileStamp stamp = FileStamp::Of(st);
  if (!keep_) {
    HostNameList host_names;
    if (!ReadHostNames(directory, host_names)) return nullptr;
    return std::make_shared<const DirectoryNames>(DirectoryNames::Build(host_names));
  }
  {
    // Held for the lookup only, not while reading and building: two threads may build the same
    // view, and the one stored last stays.
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.settled && it->second.stamp == stamp) {
      return it->second.names;
    }
  }

  const ReadStart started = ReadStartsNow();
  HostNameList host_names;
  if (!ReadHostNames(directory, host_names)) return nullptr;
  auto names = std::make_shared<const DirectoryNames>(DirectoryNames::Build(host_names));
  const bool settled = stamp.SettledFor(started);

  std::lock_guard lock(mutex_);
  // Views already handed out outlive this, as their callers share ownership.
  if (entries_.size() >= kMaxCachedDirectories) entries_.clear();
  entries_[key] = Entry{stamp, settled, names, std::nullopt};
  return names;
}

std::optional<DirectoryViewCache::Current> DirectoryViewCache::GetIfCurrent(
    const std::string& directory) {
  if (!keep_) return std::nullopt;
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  const Key key{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || !it->second.settled || it->second.stamp != FileStamp::Of(st)) {
    return std::nullopt;
  }
  Entry& entry = it->second;
  // Tests whether the answer is known, not what it is: a stored false is not asked again. Get
  // resets it with each new view.
  if (!entry.writable) entry.writable = access(directory.c_str(), W_OK) == 0;
  return Current{entry.names, *entry.writable};
}

bool KnownDirectories::Contains(const std::string& host_path) const {
  std::lock_guard lock(mutex_);
  return paths_.count(host_path) != 0;
}

void KnownDirectories::Add(const std::string& host_path) {
  if (!keep_) return;
  std::lock_guard lock(mutex_);
  // The check comes before the insert, so the set never exceeds kMaxPaths; at 1024 paths, even
  // adding a known one empties it first.
  if (paths_.size() >= kMaxPaths) paths_.clear();
  paths_.insert(host_path);
}

void KnownDirectories::Clear() {
  std::lock_guard lock(mutex_);
  paths_.clear();
}

}  // namespace quillar::dos_view
