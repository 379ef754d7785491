#pragma once

#include <cstdint>
#include <vector>

namespace quillar {

/// Positions in a list (0, 1, 2, ... in the order they were added) found by a 64-bit key of
/// their entry, in one array probed in turn: no allocation for each entry, as a map of nodes
/// would make for every archive of a run. Keys that collide are told apart by the caller.
class KeyPositions {
 public:
  /// Adds `position` under `key`.
  void Add(std::uint64_t key, std::uint32_t position);
  /// The positions added under `key`, in the order they were added.
  std::vector<std::uint32_t> Find(std::uint64_t key) const;
  /// The first position added under `key` for which `same` holds; nothing (-1) when none.
  template <typename Same>
  std::int64_t FindFirst(std::uint64_t key, Same same) const {
    std::int64_t found = -1;
    ForEach(key, [&](std::uint32_t position) {
      if ((found < 0 || position < found) && same(position)) found = position;
    });
    return found;
  }
  void Clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t position_plus_one = 0;  // 0: empty
  };
  template <typename Visit>
  void ForEach(std::uint64_t key, Visit visit) const {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Home(key) & mask; slots_[at].position_plus_one != 0;
         at = (at + 1) & mask) {
      if (slots_[at].key == key) visit(slots_[at].position_plus_one - 1);
    }
  }
  static std::size_t Home(std::uint64_t key) {
    return static_cast<std::size_t>((key ^ (key >> 31)) * 0x9e3779b97f4a7c15ull >> 20);
  }
  void Grow();

  std::vector<Slot> slots_;  // a power of two, at most half full
  std::size_t count_ = 0;
};

}  // namespace quillar
