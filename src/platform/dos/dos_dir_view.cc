#include "platform/dos/dos_dir_view.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos/ascii.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/file_times.h"
#include "platform/interfaces/failure.h"

namespace quillar::dos_view {
namespace {

// A view built before a later change of the directory would show in its times is built
// again on its next use (see FileStamp::SettledFor).
// Enough for the directories of one run; more are dropped all at once.
constexpr std::size_t kMaxCachedDirectories = 256;

bool ReadHostNames(const std::filesystem::path& directory, std::vector<std::string>& names) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    ThrowIfOutOfResources(errno, "cannot read the directory " + directory.string());
    return false;
  }
  while (const struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(dir);
  return true;
}

// Which of two twins keeps the plain name: all capitals, else all small letters, else the
// first in byte order. Only one host name of a group can be all capitals or all small
// letters, so this orders any group completely.
int TwinRank(const std::string& name) {
  if (name == ToUpperAscii(name)) return 0;
  if (name == ToLowerAscii(name)) return 1;
  return 2;
}

bool KeepsNameBefore(const std::string& a, const std::string& b) {
  const int rank_a = TwinRank(a), rank_b = TwinRank(b);
  return rank_a != rank_b ? rank_a < rank_b : a < b;
}

}  // namespace

DirectoryNames BuildNames(std::vector<std::string> host_names) {
  DirectoryNames names;
  auto& entries = names.entries;
  // No reallocation later: the maps look into these strings.
  entries.reserve(host_names.size());

  std::unordered_map<std::string, std::size_t> keeper;  // upper-cased name -> host index
  keeper.reserve(host_names.size());
  std::vector<std::size_t> need_alias;
  for (std::size_t i = 0; i < host_names.size(); ++i) {
    if (!IsDosName(host_names[i])) {
      need_alias.push_back(i);
      continue;
    }
    auto [it, inserted] = keeper.try_emplace(ToUpperAscii(host_names[i]), i);
    if (inserted) continue;
    std::size_t twin = i;
    if (KeepsNameBefore(host_names[i], host_names[it->second])) std::swap(twin, it->second);
    need_alias.push_back(twin);
  }

  names.by_dos_name.reserve(host_names.size());
  for (auto& [dos_name, index] : keeper) {
    entries.emplace_back(dos_name, std::move(host_names[index]));
    names.by_dos_name.emplace(entries.back().first, entries.size() - 1);
  }
  // Aliases avoid every plain name; a collision between two aliases goes to the host name
  // first in byte order, the other moves on to its next attempt.
  std::sort(need_alias.begin(), need_alias.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  for (std::size_t index : need_alias) {
    unsigned attempt = 0;
    std::string alias = DosAlias(host_names[index], attempt);
    while (names.by_dos_name.count(alias) != 0) alias = DosAlias(host_names[index], ++attempt);
    entries.emplace_back(std::move(alias), std::move(host_names[index]));
    names.by_dos_name.emplace(entries.back().first, entries.size() - 1);
  }

  names.by_host_name.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) names.by_host_name.emplace(entries[i].second, i);
  return names;
}

std::shared_ptr<const DirectoryNames> DirectoryViewCache::Get(
    const std::filesystem::path& directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  const Key key{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  const FileStamp stamp = FileStamp::Of(st);
  if (!keep_) {
    std::vector<std::string> host_names;
    if (!ReadHostNames(directory, host_names)) return nullptr;
    return std::make_shared<const DirectoryNames>(BuildNames(std::move(host_names)));
  }
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.settled && it->second.stamp == stamp) {
      return it->second.names;
    }
  }

  const ReadStart started = ReadStartsNow();
  std::vector<std::string> host_names;
  if (!ReadHostNames(directory, host_names)) return nullptr;
  auto names = std::make_shared<const DirectoryNames>(BuildNames(std::move(host_names)));
  const bool settled = stamp.SettledFor(started);

  std::lock_guard lock(mutex_);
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
  if (paths_.size() >= kMaxPaths) paths_.clear();
  paths_.insert(host_path);
}

void KnownDirectories::Clear() {
  std::lock_guard lock(mutex_);
  paths_.clear();
}

}  // namespace quillar::dos_view
