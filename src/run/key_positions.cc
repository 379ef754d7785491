/*
 * Inserts and looks up positions by linear probing from a key's home slot to the first empty one,
 * doubling the array as it fills.
 */
#include "run/key_positions.h"

#include <algorithm>

namespace quillar {

void KeyPositions::Add(std::uint64_t key, std::uint32_t position) {
  // Half the slots stay empty, so every probe ends: with 64 slots, the 33rd entry grows the array
  // to 128.
  if (2 * (count_ + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = Home(key) & mask;
  while (slots_[at].position_plus_one != 0) at = (at + 1) & mask;
  slots_[at] = {key, position + 1};
  ++count_;
}

std::vector<std::uint32_t> KeyPositions::Find(std::uint64_t key) const {
  std::vector<std::uint32_t> positions;
  ForEach(key, [&](std::uint32_t position) { positions.push_back(position); });
  // Probing wraps around the array's end: the order added is the order of the positions.
  std::sort(positions.begin(), positions.end());
  return positions;
}

void KeyPositions::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
  // Add counts each entry again below.
  count_ = 0;
  for (const Slot& slot : old) {
    if (slot.position_plus_one != 0) Add(slot.key, slot.position_plus_one - 1);
  }
}

}  // namespace quillar
