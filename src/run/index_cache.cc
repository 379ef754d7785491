#include "run/index_cache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/interfaces/failure.h"

namespace quillar {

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
                                     const std::optional<FileIdentity>& identity,
                                     std::uint64_t sequence, ListedIdentities& listed) {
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
  if (!shortcuts_->SurelyFits(kIndexChannel, closed_bytes + group_bytes_)) {
    // Where the names might not fit, this one goes the way it would go without groups,
    // failing for its own archive, once the names before it are written.
    group_bytes_ -= name.size() + 2;
    WriteGroup(platform);
    if (intent_ != nullptr) intent_->Sync(platform);
    platform.FlushChannel(kListChannel, /*to_disk=*/true);
    Append(platform, name, sequence, identity, &listed);
    return;
  }
  if (group_.empty()) group_.reserve(kGroupSize);
  group_.push_back(name);
  group_last_sequence_ = sequence;
  if (identity) group_identities_.emplace_back(name, *identity);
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
  group.identities = std::move(group_identities_);
  group.last_sequence = group_last_sequence_;
  group_identities_.clear();
  group_.clear();
  group_bytes_ = 0;
  group_counted_ = false;
  try {
    // The log reaches the disk before the records it describes; the run goes on meanwhile,
    // and the next records wait in memory until both are there.
    group.records = intent_ != nullptr ? intent_->SyncWithRecords(platform, *shortcuts_)
                                       : shortcuts_->StartFlushChannel(kListChannel);
    // The files' identities reach the disk before their names: a name in FILE.IDX whose
    // file was not recorded makes a later run delete that file.
    if (listed_ != nullptr)
      group.identities_flush = listed_->StartRecordAll(*shortcuts_, group.identities);
  } catch (const Failure&) {
    // The records or the identities may not be on the disk: the names must not be either.
    try {
      shortcuts_->FinishFlush(group.records);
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

void DuplicateIndexCache::WaitForRecords() {
  if (!closed_ || closed_->records == 0) return;
  const DiskFlush records = closed_->records;
  closed_->records = 0;
  try {
    shortcuts_->FinishFlush(records);
  } catch (const Failure& failure) {
    closed_->records_failed = failure;
  }
}

bool DuplicateIndexCache::WriteClosedGroup(Platform& platform, bool wait) {
  if (!closed_) return true;
  if (!wait && !(shortcuts_->FlushEnded(closed_->records) &&
                 shortcuts_->FlushEnded(closed_->identities_flush))) {
    return false;
  }
  const ClosedGroup group = std::move(*closed_);
  closed_.reset();
  // Both are waited for, whichever fails: a flush is finished once.
  std::optional<Failure> failed = group.records_failed;
  for (const DiskFlush flush : {group.records, group.identities_flush}) {
    try {
      shortcuts_->FinishFlush(flush);
    } catch (const Failure& failure) {
      if (!failed) failed = failure;
    }
  }
  if (failed) {
    DropNames(platform);
    throw *failed;
  }
  WriteNames(platform, group.names, group.counted, group.last_sequence);
  return true;
}

void DuplicateIndexCache::WriteHeldRecords(Platform& platform, IntentLog& log) {
  if (log.held_bytes() == 0) return;
  // The records of the group before reach the disk alone: these go there only after the
  // log that tells them.
  WaitForRecords();
  try {
    log.WriteHeld(platform);
  } catch (const Failure&) {
    // Names whose records could not be written stay out of FILE.IDX.
    group_.clear();
    group_identities_.clear();
    group_bytes_ = 0;
    group_counted_ = false;
    DropNames(platform);
    throw;
  }
}

void DuplicateIndexCache::DropNames(Platform& platform) {
  loaded_.reset();
  // Left open while names of the next group wait on it.
  if (group_.empty()) platform.CloseChannel(kIndexChannel);
}

void DuplicateIndexCache::WriteNames(Platform& platform, const std::vector<std::string>& names,
                                     bool counted, std::uint64_t last_sequence) {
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
  if (intent_ != nullptr) {
    intent_->NamesAt(platform, last_sequence, platform.ChannelLength(kIndexChannel));
  }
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
  // A file of plain lines is read on several threads, where each line is only looked up in
  // the table; the few lines found there are counted here.
  std::optional<std::vector<std::string>> found;
  if (shortcuts_ != nullptr) {
    found = shortcuts_->SelectLines(
        kIndexFile, *identity,
        [this](std::span<const std::string_view> lines) { return lines_.HoldsEach(lines); });
  }
  if (found) {
    for (const std::string& line : *found) lines_.CountIfHeld(line);
    whole_lines_ = true;
    loaded_ = identity;
    return;
  }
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

void DuplicateIndexCache::Append(Platform& platform, const std::string& name,
                                 std::uint64_t sequence,
                                 const std::optional<FileIdentity>& identity,
                                 ListedIdentities* listed) {
  const std::optional<FileIdentity> before = platform.Identify(kIndexFile);
  const bool current = before && loaded_ && *before == *loaded_ && whole_lines_;
  loaded_.reset();
  platform.CloseChannel(kIndexChannel);
  platform.OpenAppend(kIndexChannel, kIndexFile);
  // The file's identity reaches the disk before its name (a name in FILE.IDX whose file was
  // not recorded makes a later run delete that file), and only once FILE.IDX has taken the
  // channel: an index that cannot be appended to records neither, as in a group.
  if (identity && listed != nullptr) {
    try {
      listed->Record(platform, name, *identity);
    } catch (const Failure&) {
      platform.CloseChannel(kIndexChannel);
      throw;
    }
  }
  // The name goes in whole or not at all: a full disk must not leave a piece of a name.
  const std::uint64_t length = platform.ChannelLength(kIndexChannel);
  if (intent_ != nullptr) intent_->NamesAt(platform, sequence, length);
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
