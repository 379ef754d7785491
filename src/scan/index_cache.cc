#include "scan/index_cache.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/failure.h"

namespace quillar {

void IndexLines::Clear() {
  text_.clear();
  entries_.clear();
  slots_.assign(slots_.empty() ? 0 : 16, 0);
}

void IndexLines::Reserve(std::size_t lines, std::size_t bytes) {
  text_.reserve(bytes);
  entries_.reserve(lines);
  std::size_t slots = 16;
  while (slots < 2 * lines) slots *= 2;
  if (slots > slots_.size()) Rehash(slots);
}

std::uint32_t IndexLines::Hash(std::string_view line) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(line));
}

std::size_t IndexLines::Slot(std::string_view line, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) return slot;
    const Entry& entry = entries_[held - 1];
    if (entry.hash == hash && std::string_view(text_).substr(entry.offset, entry.length) == line) {
      return slot;
    }
  }
}

void IndexLines::Rehash(std::size_t slots) {
  slots_.assign(slots, 0);
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    std::size_t slot = entries_[index].hash & (slots - 1);
    while (slots_[slot] != 0) slot = (slot + 1) & (slots - 1);
    slots_[slot] = static_cast<std::uint32_t>(index + 1);
  }
}

void IndexLines::Add(std::string_view line) {
  // At most half the slots are taken, so a probe always meets an empty one soon.
  if (2 * (entries_.size() + 1) > slots_.size())
    Rehash(std::max<std::size_t>(16, 2 * slots_.size()));
  const std::uint32_t hash = Hash(line);
  const std::size_t slot = Slot(line, hash);
  if (slots_[slot] != 0) {
    ++entries_[slots_[slot] - 1].count;
    return;
  }
  entries_.push_back({text_.size(), line.size(), hash, 1});
  text_.append(line);
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
}

int IndexLines::Count(std::string_view name) const {
  if (slots_.empty()) return 0;
  const std::uint32_t held = slots_[Slot(name, Hash(name))];
  return held == 0 ? 0 : entries_[held - 1].count;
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
  // Names of 8.3 files with their line ends take about 14 bytes a line.
  if (identity) lines_.Reserve(identity->size / 14 + 1, identity->size);
  std::uint64_t bytes = 0;
  while (!platform.AtEndOfFile(kIndexChannel)) {
    std::string line = platform.ReadLine(kIndexChannel);
    bytes += line.size() + 2;
    lines_.Add(line);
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
  // The name goes in whole or not at all: a full disk must not leave a piece of a name.
  const std::uint64_t length = platform.ChannelLength(kIndexChannel);
  try {
    platform.WriteLine(kIndexChannel, name);
    platform.FlushChannel(kIndexChannel, /*to_disk=*/false);
  } catch (const Failure&) {
    try {
      platform.TruncateChannel(kIndexChannel, length);
      platform.CloseChannel(kIndexChannel);
    } catch (const Failure&) {
      // The failure of the append is the one to report.
    }
    throw;
  }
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
