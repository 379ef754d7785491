#include "scan/index_cache.h"

#include <cstdint>

namespace quillar {

int IndexLines::Count(const std::string& name) const {
  const auto found = counts_.find(name);
  return found == counts_.end() ? 0 : found->second;
}

int DuplicateIndexCache::Lookup(Platform& platform, const std::string& name) {
  const std::optional<FileIdentity> identity = platform.Identify(kIndexFile);
  // A missing file is read too: its opening fails as the scan's own opening would.
  if (!identity || !loaded_ || *identity != *loaded_) Load(platform, identity);
  return lines_.Count(name);
}

void DuplicateIndexCache::Load(Platform& platform, const std::optional<FileIdentity>& identity) {
  // Until the whole file has been read, nothing of the copy is trusted.
  loaded_.reset();
  lines_.Clear();
  whole_lines_ = false;
  ++loads_;
  platform.OpenRead(kIndexChannel, kIndexFile);
  std::uint64_t bytes = 0;
  while (!platform.AtEndOfFile(kIndexChannel)) {
    std::string line = platform.ReadLine(kIndexChannel);
    bytes += line.size() + 2;
    lines_.Add(std::move(line));
  }
  platform.CloseChannel(kIndexChannel);
  // The identity was taken before the reading: a change made meanwhile differs from it,
  // so the next lookup reads the file again.
  if (identity) {
    whole_lines_ = bytes == identity->size;
    loaded_ = identity;
  }
}

void DuplicateIndexCache::Append(Platform& platform, const std::string& name) {
  const std::optional<FileIdentity> before = platform.Identify(kIndexFile);
  const bool current = before && loaded_ && *before == *loaded_ && whole_lines_;
  loaded_.reset();
  platform.CloseChannel(kIndexChannel);
  platform.OpenAppend(kIndexChannel, kIndexFile);
  platform.WriteLine(kIndexChannel, name);
  platform.CloseChannel(kIndexChannel);
  if (!current) return;
  // Keep the copy only when the file grew by exactly this line: then nobody else wrote
  // to it in between, and the identity after the append is the one to compare with.
  const std::optional<FileIdentity> after = platform.Identify(kIndexFile);
  if (after && after->device == before->device && after->inode == before->inode &&
      after->size == before->size + name.size() + 2) {
    lines_.Add(name);
    loaded_ = after;
  }
}

}  // namespace quillar
