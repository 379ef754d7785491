#include "run/index_cache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/failure.h"

namespace quillar {

namespace {

constexpr std::size_t kHeader = 8;  // length and count, 4 bytes each

std::size_t Aligned(std::size_t bytes) { return (bytes + 3) & ~std::size_t{3}; }

}  // namespace

void IndexLines::Clear() {
  blocks_.clear();
  used_ = 0;
  last_size_ = 0;
  slots_.clear();
  distinct_ = 0;
  filter_.fill(0);
}

void IndexLines::Reserve(std::size_t lines) {
  std::size_t slots = 16;
  while (slots < 2 * lines) slots *= 2;
  if (slots > slots_.size()) Rehash(slots);
}

std::uint32_t IndexLines::Hash(std::string_view line) {
  // Eight bytes at a time, each word mixed in by a multiplication: names are short, and a
  // general-purpose string hash costs more than the rest of a line's loading. The last
  // bytes are read with loads of fixed size (a copy of a varying size is a call and a
  // stall): the last eight bytes of the line shifted, or two overlapping halves of a short
  // one. The length is mixed in first, so overlapping bytes tell lines apart all the same.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const char* const data = line.data();
  const std::size_t size = line.size();
  std::uint64_t hash = size * kMultiplier;
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  };
  const auto load64 = [](const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
  };
  const auto load32 = [](const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return std::uint64_t{word};
  };
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) mix(load64(data + at));
  const std::size_t rest = size - at;
  if (rest > 0) {
    if (size >= 8) {
      mix(load64(data + size - 8) >> (8 * (8 - rest)));
    } else if (rest >= 4) {
      mix(load32(data) | (load32(data + rest - 4) << 32));
    } else {
      mix(std::uint64_t{static_cast<unsigned char>(data[0])} |
          std::uint64_t{static_cast<unsigned char>(data[rest / 2])} << 8 |
          std::uint64_t{static_cast<unsigned char>(data[rest - 1])} << 16);
    }
  }
  hash *= kMultiplier;
  return static_cast<std::uint32_t>(hash >> 32);
}

const char* IndexLines::RecordAt(std::uint32_t place) const {
  return blocks_[place >> (kBlockShift - 2)].get() +
         4 * static_cast<std::size_t>(place & ((1u << (kBlockShift - 2)) - 1));
}

std::string_view IndexLines::LineAt(std::uint32_t place) const {
  const char* record = RecordAt(place);
  std::uint32_t length;
  std::memcpy(&length, record, 4);
  return {record + kHeader, length};
}

void IndexLines::CountOneMore(std::uint32_t place) {
  char* at = const_cast<char*>(RecordAt(place)) + 4;
  std::uint32_t count;
  std::memcpy(&count, at, 4);
  ++count;
  std::memcpy(at, &count, 4);
}

std::uint32_t IndexLines::Store(std::string_view line, std::uint32_t count) {
  const std::size_t size = Aligned(kHeader + line.size());
  if (blocks_.empty() || used_ + size > last_size_) {
    if (blocks_.size() >= (std::size_t{1} << (32 - (kBlockShift - 2))) - 1) {
      throw Failure("FILE.IDX is too large to be held in memory");
    }
    last_size_ = std::max(std::size_t{1} << kBlockShift, size);
    blocks_.push_back(std::make_unique<char[]>(last_size_));
    used_ = 0;
  }
  char* record = blocks_.back().get() + used_;
  const auto length = static_cast<std::uint32_t>(line.size());
  std::memcpy(record, &length, 4);
  std::memcpy(record + 4, &count, 4);
  line.copy(record + kHeader, line.size());
  const auto place =
      static_cast<std::uint32_t>(((blocks_.size() - 1) << (kBlockShift - 2)) | (used_ / 4));
  used_ += size;
  return place;
}

std::size_t IndexLines::Slot(std::string_view line, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) return slot;
    if (static_cast<std::uint32_t>(held >> 32) == hash &&
        LineAt(static_cast<std::uint32_t>(held) - 1) == line) {
      return slot;
    }
  }
}

void IndexLines::Rehash(std::size_t slots) {
  std::vector<std::uint64_t> old(slots, 0);
  old.swap(slots_);
  for (const std::uint64_t held : old) {
    if (held == 0) continue;
    std::size_t slot = (held >> 32) & (slots - 1);
    while (slots_[slot] != 0) slot = (slot + 1) & (slots - 1);
    slots_[slot] = held;
  }
}

void IndexLines::Prefetch(std::uint32_t hash) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void IndexLines::Grow() {
  // At most three quarters of the slots are taken, so a probe meets an empty one soon; the
  // hash parts spare reading lines that only share a slot.
  if (4 * (distinct_ + 1) > 3 * slots_.size()) {
    Rehash(std::max<std::size_t>(16, 2 * slots_.size()));
  }
}

void IndexLines::Add(std::string_view line, std::uint32_t hash) {
  Grow();
  const std::size_t slot = Slot(line, hash);
  if (slots_[slot] != 0) {
    CountOneMore(static_cast<std::uint32_t>(slots_[slot]) - 1);
    return;
  }
  const std::uint32_t place = Store(line, 1);
  slots_[slot] = (static_cast<std::uint64_t>(hash) << 32) | (std::uint64_t{place} + 1);
  Mark(hash);
  ++distinct_;
}

void IndexLines::Track(std::string_view line) {
  Grow();
  const std::uint32_t hash = Hash(line);
  const std::size_t slot = Slot(line, hash);
  if (slots_[slot] != 0) return;
  const std::uint32_t place = Store(line, 0);
  slots_[slot] = (static_cast<std::uint64_t>(hash) << 32) | (std::uint64_t{place} + 1);
  Mark(hash);
  ++distinct_;
}

bool IndexLines::CountIfHeld(std::string_view line, std::uint32_t hash) {
  if (!Marked(hash)) return false;
  const std::uint64_t held = slots_[Slot(line, hash)];
  if (held == 0) return false;
  CountOneMore(static_cast<std::uint32_t>(held) - 1);
  return true;
}

bool IndexLines::Holds(std::string_view line) const {
  return !slots_.empty() && slots_[Slot(line, Hash(line))] != 0;
}

int IndexLines::Count(std::string_view name) const {
  if (slots_.empty()) return 0;
  const std::uint64_t held = slots_[Slot(name, Hash(name))];
  if (held == 0) return 0;
  std::uint32_t count;
  std::memcpy(&count, RecordAt(static_cast<std::uint32_t>(held) - 1) + 4, 4);
  return static_cast<int>(count);
}

int DuplicateIndexCache::Lookup(Platform& platform, const std::string& name) {
  std::optional<FileIdentity> identity = platform.Identify(kIndexFile);
  bool changed = !identity || !loaded_ || *identity != *loaded_;
  if (expected_only_ && !lines_.Holds(name)) {
    // A name nobody expected: the copy does not know its lines, so the file is read whole.
    ForgetExpectedNames();
    changed = true;
  }
  if (changed && waiting() != 0) {
    // Changed by someone else: the waiting names go first, then the file is read whole.
    WriteGroup(platform);
    identity = platform.Identify(kIndexFile);
  }
  // A missing file is read too: its opening fails as the scan's own opening would.
  if (changed) Load(platform, identity);
  if (expected_only_ && !lines_.Holds(name)) {
    ForgetExpectedNames();
    Load(platform, identity);
  }
  return lines_.Count(name);
}

void DuplicateIndexCache::ForgetExpectedNames() {
  name_source_ = nullptr;
  expected_.reset();
}

void DuplicateIndexCache::AddToGroup(Platform& platform, const std::string& name,
                                     const std::string& full_path, ListedIdentities& listed) {
  listed_ = &listed;
  if (group_.empty()) {
    const std::optional<FileIdentity> before = platform.Identify(kIndexFile);
    group_counted_ = before && loaded_ && *before == *loaded_ && whole_lines_;
    // Otherwise the next lookup writes the group out and reads the file again.
    if (!group_counted_) loaded_.reset();
    // Opened now, so that an index that cannot take the name fails for this archive; the
    // names are written only once their records are on the disk.
    platform.CloseChannel(kIndexChannel);
    platform.OpenAppend(kIndexChannel, kIndexFile);
  }
  group_bytes_ += name.size() + 2;
  const std::uint64_t closed_bytes = closed_ ? closed_->bytes : 0;
  if (!platform.SurelyFits(kIndexChannel, closed_bytes + group_bytes_)) {
    // Where the names might not fit, this one goes the way it would go without groups,
    // failing for its own archive, once the names before it are written.
    group_bytes_ -= name.size() + 2;
    WriteGroup(platform);
    platform.FlushChannel(kListChannel, /*to_disk=*/true);
    if (const std::optional<FileIdentity> identity = platform.Identify(full_path)) {
      listed.Record(platform, name, *identity);
    }
    Append(platform, name);
    return;
  }
  group_.push_back(name);
  group_paths_.push_back(full_path);
  // The copy counts the name at once: the lookups see what a run without groups would.
  if (group_counted_) CountAppended(name);
  // While the group before is still on its way to the disk, this one grows behind it
  // instead of waiting: it closes at the first name after that group is written.
  if (group_.size() >= kGroupSize && !closed_) CloseGroup(platform);
}

bool DuplicateIndexCache::IsWaiting(std::string_view name) const {
  if (closed_ &&
      std::find(closed_->names.begin(), closed_->names.end(), name) != closed_->names.end()) {
    return true;
  }
  return std::find(group_.begin(), group_.end(), name) != group_.end();
}

void DuplicateIndexCache::WriteGroup(Platform& platform) {
  CloseGroup(platform);
  WriteClosedGroup(platform, /*wait=*/true);
}

void DuplicateIndexCache::CloseGroup(Platform& platform) {
  // The names go to FILE.IDX in the order they came: a group closed before goes first.
  WriteClosedGroup(platform, /*wait=*/true);
  if (group_.empty()) return;
  ClosedGroup group;
  group.names = std::move(group_);
  group.counted = group_counted_;
  group.bytes = group_bytes_;
  const std::vector<std::string> paths = std::move(group_paths_);
  group_.clear();
  group_paths_.clear();
  group_bytes_ = 0;
  group_counted_ = false;
  try {
    group.records = platform.StartFlushChannel(kListChannel);
    // The files' identities reach the disk before their names: a name in FILE.IDX whose
    // file was not recorded makes a later run delete that file. They are taken together,
    // the directory they share resolved once: the run moves and deletes no file once its
    // name waits here.
    if (listed_ != nullptr) {
      const std::vector<std::optional<FileIdentity>> identities = platform.IdentifyAll(paths);
      std::vector<std::pair<std::string, FileIdentity>> files;
      files.reserve(group.names.size());
      for (std::size_t i = 0; i < group.names.size(); ++i) {
        if (identities[i]) files.emplace_back(group.names[i], *identities[i]);
      }
      group.identities = listed_->StartRecordAll(platform, files);
    }
  } catch (const Failure&) {
    // The records or the identities may not be on the disk: the names must not be either.
    try {
      platform.FinishFlush(group.records);
    } catch (const Failure&) {
      // The failure that stopped the group is the one to report.
    }
    DropNames(platform);
    throw;
  }
  closed_ = std::move(group);
  // Where the disk was waited for already, the names go out at once.
  WriteClosedGroup(platform, /*wait=*/false);
}

bool DuplicateIndexCache::WriteClosedGroup(Platform& platform, bool wait) {
  if (!closed_) return true;
  if (!wait &&
      !(platform.FlushEnded(closed_->records) && platform.FlushEnded(closed_->identities))) {
    return false;
  }
  const ClosedGroup group = std::move(*closed_);
  closed_.reset();
  // Both are waited for, whichever fails: a flush is finished once.
  std::optional<Failure> failed;
  for (const DiskFlush flush : {group.records, group.identities}) {
    try {
      platform.FinishFlush(flush);
    } catch (const Failure& failure) {
      if (!failed) failed = failure;
    }
  }
  if (failed) {
    DropNames(platform);
    throw *failed;
  }
  WriteNames(platform, group.names, group.counted);
  return true;
}

void DuplicateIndexCache::DropNames(Platform& platform) {
  loaded_.reset();
  // Left open while names of the next group wait on it.
  if (group_.empty()) platform.CloseChannel(kIndexChannel);
}

void DuplicateIndexCache::WriteNames(Platform& platform, const std::vector<std::string>& names,
                                     bool counted) {
  // The copy stays current only when nobody else changed the file since it was compared.
  std::optional<FileIdentity> before;
  if (counted && loaded_) {
    before = platform.Identify(kIndexFile);
    if (before && *before != *loaded_) before.reset();
  }
  loaded_.reset();
  // Opened again: the channel may have been closed meanwhile by a failure's recovery.
  platform.CloseChannel(kIndexChannel);
  platform.OpenAppend(kIndexChannel, kIndexFile);
  std::uint64_t bytes = 0;
  for (const std::string& name : names) {
    platform.WriteLine(kIndexChannel, name);
    bytes += name.size() + 2;
  }
  // The next group keeps the channel open; its names are not written yet.
  if (group_.empty()) {
    platform.CloseChannel(kIndexChannel);
  } else {
    platform.FlushChannel(kIndexChannel, /*to_disk=*/false);
  }
  if (before) {
    const std::optional<FileIdentity> after = platform.Identify(kIndexFile);
    if (after && after->device == before->device && after->inode == before->inode &&
        after->size == before->size + bytes) {
      loaded_ = after;
      return;
    }
  }
  // The copy is read again at the next lookup; the next group's names are not in it then.
  group_counted_ = false;
}

void DuplicateIndexCache::Load(Platform& platform, const std::optional<FileIdentity>& identity) {
  // Until the whole file has been read, nothing of the copy is trusted.
  loaded_.reset();
  lines_.Clear();
  whole_lines_ = false;
  expected_only_ = false;
  ++loads_;
  const bool large = identity && identity->size >= expected_from_;
  if (large && name_source_ && !expected_) {
    expected_ = name_source_(platform, identity->size);
    if (!expected_) name_source_ = nullptr;
  }
  if (!large || !expected_) {
    LoadWhole(platform, identity);
    return;
  }
  // Each line is only looked up among the expected names, a table that stays in the cache.
  expected_only_ = true;
  lines_.Reserve(expected_->size());
  for (const std::string& name : *expected_) lines_.Track(name);
  platform.OpenRead(kIndexChannel, kIndexFile);
  std::uint64_t bytes = 0;
  while (!platform.AtEndOfFile(kIndexChannel)) {
    const std::string line = platform.ReadLine(kIndexChannel);
    bytes += line.size() + 2;
    lines_.CountIfHeld(line);
  }
  platform.CloseChannel(kIndexChannel);
  whole_lines_ = bytes == identity->size;
  loaded_ = identity;
}

void DuplicateIndexCache::LoadWhole(Platform& platform,
                                    const std::optional<FileIdentity>& identity) {
  platform.OpenRead(kIndexChannel, kIndexFile);
  // Names of 8.3 files with their line ends take about 14 bytes a line.
  if (identity) lines_.Reserve(identity->size / 14 + 1);
  std::uint64_t bytes = 0;
  // Each line is added some lines after it is read, once its slot has been fetched.
  constexpr std::size_t kAhead = 16;
  std::array<std::string, kAhead> ahead;
  std::array<std::uint32_t, kAhead> hashes{};
  std::size_t read = 0;
  while (!platform.AtEndOfFile(kIndexChannel)) {
    const std::size_t at = read % kAhead;
    if (read >= kAhead) lines_.Add(ahead[at], hashes[at]);
    ahead[at] = platform.ReadLine(kIndexChannel);
    bytes += ahead[at].size() + 2;
    hashes[at] = IndexLines::Hash(ahead[at]);
    lines_.Prefetch(hashes[at]);
    ++read;
  }
  for (std::size_t n = read > kAhead ? read - kAhead : 0; n < read; ++n) {
    lines_.Add(ahead[n % kAhead], hashes[n % kAhead]);
  }
  platform.CloseChannel(kIndexChannel);
  // The identity was taken before the reading: a change made meanwhile differs from it,
  // so the next lookup reads the file again.
  if (identity) {
    whole_lines_ = bytes == identity->size;
    loaded_ = identity;
  }
}

void DuplicateIndexCache::CountAppended(const std::string& name) {
  // A name the copy does not hold stays out of it: its lookup reads the file whole.
  if (expected_only_) {
    lines_.CountIfHeld(name);
  } else {
    lines_.Add(name);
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
    CountAppended(name);
    loaded_ = after;
  }
}

}  // namespace quillar
