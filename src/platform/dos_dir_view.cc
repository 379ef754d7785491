#include "platform/dos_dir_view.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <unordered_set>

#include "platform/dos_names.h"

namespace quillar::dos_view {
namespace {

// Directory times come from a clock that may run a tick behind: a view built within this
// margin of the directory's last change might miss a change in the same tick.
constexpr std::int64_t kSettleMarginNs = 100'000'000;
// Enough for the directories of one run; more are dropped all at once.
constexpr std::size_t kMaxCachedDirectories = 256;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::int64_t Nanoseconds(const struct timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return Nanoseconds(ts);
}

bool ReadHostNames(const std::filesystem::path& directory, std::vector<std::string>& names) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  while (const struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(dir);
  return true;
}

// Which twin keeps the plain name: all capitals, else all small letters, else the first
// in byte order (the host names are sorted, so that is the first of the group).
const std::string* TwinKeeper(const std::vector<const std::string*>& twins) {
  for (const std::string* name : twins) {
    if (*name == Upper(*name)) return name;
  }
  for (const std::string* name : twins) {
    if (*name == Lower(*name)) return name;
  }
  return twins.front();
}

}  // namespace

DirectoryNames BuildNames(std::vector<std::string> host_names) {
  std::sort(host_names.begin(), host_names.end());
  std::map<std::string, std::vector<const std::string*>> twins;  // by the upper-cased name
  std::vector<const std::string*> need_alias;
  for (const std::string& host : host_names) {
    if (IsDosName(host)) {
      twins[Upper(host)].push_back(&host);
    } else {
      need_alias.push_back(&host);
    }
  }

  std::vector<std::pair<std::string, std::string>> entries;
  std::unordered_set<std::string> taken;
  for (auto& [dos_name, group] : twins) {
    const std::string* keeper = TwinKeeper(group);
    entries.emplace_back(dos_name, *keeper);
    taken.insert(dos_name);
    for (const std::string* host : group) {
      if (host != keeper) need_alias.push_back(host);
    }
  }
  // Twins joined the list late: put it back into byte order, which decides collisions.
  std::sort(need_alias.begin(), need_alias.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* host : need_alias) {
    unsigned attempt = 0;
    std::string alias = DosAlias(*host, attempt);
    while (taken.count(alias) != 0) alias = DosAlias(*host, ++attempt);
    taken.insert(alias);
    entries.emplace_back(std::move(alias), *host);
  }

  std::sort(entries.begin(), entries.end());
  DirectoryNames names;
  names.entries = std::move(entries);
  names.by_dos_name.reserve(names.entries.size());
  names.by_host_name.reserve(names.entries.size());
  for (std::size_t i = 0; i < names.entries.size(); ++i) {
    names.by_dos_name.emplace(names.entries[i].first, i);
    names.by_host_name.emplace(names.entries[i].second, i);
  }
  return names;
}

std::shared_ptr<const DirectoryNames> DirectoryViewCache::Get(
    const std::filesystem::path& directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  const Key key{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  const std::int64_t modified = Nanoseconds(st.st_mtim);
  const std::int64_t changed = Nanoseconds(st.st_ctim);
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.settled && it->second.modified_ns == modified &&
        it->second.changed_ns == changed) {
      return it->second.names;
    }
  }

  const std::int64_t started = Now();
  std::vector<std::string> host_names;
  if (!ReadHostNames(directory, host_names)) return nullptr;
  auto names = std::make_shared<const DirectoryNames>(BuildNames(std::move(host_names)));
  const bool settled = started - std::max(modified, changed) > kSettleMarginNs;

  std::lock_guard lock(mutex_);
  if (entries_.size() >= kMaxCachedDirectories) entries_.clear();
  entries_[key] = Entry{modified, changed, settled, names};
  return names;
}

}  // namespace quillar::dos_view
