#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillar {

/// The unsigned number of `width` bytes (at most 4) at `at` in `bytes`, lowest byte first,
/// as archive headers store them.
inline std::uint32_t Little(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

}  // namespace quillar
