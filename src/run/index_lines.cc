#include "run/index_lines.h"

#include <algorithm>
#include <cstring>

#include "platform/interfaces/failure.h"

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
    // Left unset: only the records written are ever read, and a cleared block costs its
    // whole size in writes and page faults before the first line.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(last_size_));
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
  const std::uint32_t hash = Hash(line);
  return Marked(hash) && slots_[Slot(line, hash)] != 0;
}

std::uint64_t IndexLines::HoldsEach(std::span<const std::string_view> lines) const {
  std::uint64_t held = 0;
  for (std::size_t i = 0; i < lines.size() && i < 64; ++i) {
    if (Holds(lines[i])) held |= std::uint64_t{1} << i;
  }
  return held;
}

int IndexLines::Count(std::string_view name) const {
  if (slots_.empty()) return 0;
  const std::uint64_t held = slots_[Slot(name, Hash(name))];
  if (held == 0) return 0;
  std::uint32_t count;
  std::memcpy(&count, RecordAt(static_cast<std::uint32_t>(held) - 1) + 4, 4);
  return static_cast<int>(count);
}

}  // namespace quillar
