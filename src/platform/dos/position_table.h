#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quillar::dos_view {

/// Positions found by their names: an open table of twice as many slots as positions, each 4
/// bytes. The names stay where they are; `name_of` gives the name of a position.
class PositionTable {
 public:
  PositionTable() = default;
  explicit PositionTable(std::size_t most) : slots_(std::bit_ceil(2 * most + 1), kFree) {}

  template <class NameOf>
  void Add(std::uint32_t position, const NameOf& name_of) {
    std::size_t at = First(name_of(position));
    while (slots_[at] != kFree) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = position;
  }
  template <class NameOf>
  std::optional<std::uint32_t> Find(std::string_view name, const NameOf& name_of) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t at = First(name);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == kFree) return std::nullopt;
      if (name_of(slots_[at]) == name) return slots_[at];
    }
  }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  std::size_t First(std::string_view name) const {
    return std::hash<std::string_view>{}(name) & (slots_.size() - 1);
  }
  std::vector<std::uint32_t> slots_;
};

}  // namespace quillar::dos_view
