#include "platform/archivers/arj/arj_listing_cache.h"

#include <sys/stat.h>

#include <algorithm>

namespace quillar {
namespace {

// A run tests an archive and extracts from it right after; a few entries cover that, also
// when several archives are worked on at once.
constexpr std::size_t kEntries = 16;

}  // namespace

std::optional<ArjListingCache::Identity> ArjListingCache::IdentityOf(
    const std::vector<std::filesystem::path>& files) {
  Identity identity;
  for (const std::filesystem::path& file : files) {
    struct stat info;
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    identity.files.push_back(FileStamp::Of(info));
  }
  return identity;
}

void ArjListingCache::Remember(const std::filesystem::path& archive,
                               std::vector<std::filesystem::path> volumes, Identity identity,
                               std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.archive == archive; });
  if (entries_.size() >= kEntries) entries_.pop_front();
  entries_.push_back({archive, std::move(volumes), std::move(identity), std::move(names)});
}

std::optional<std::vector<std::string>> ArjListingCache::Recall(
    const std::filesystem::path& archive) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto entry = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& candidate) { return candidate.archive == archive; });
  if (entry == entries_.end()) return std::nullopt;
  // A file changed, replaced or gone makes the names stale.
  std::optional<Identity> now = IdentityOf(entry->volumes);
  if (!now || *now != entry->identity) {
    entries_.erase(entry);
    return std::nullopt;
  }
  return entry->names;
}

void ArjListingCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace quillar
