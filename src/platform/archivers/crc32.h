#pragma once

#include <zlib.h>

#include <cstdint>
#include <string_view>

namespace quillar {

/// The CRC-32 that ZIP and ARJ both use (zlib's).
inline std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt at a time.
  while (!bytes.empty()) {
    const uInt chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<uInt>(bytes.size());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), chunk);
    bytes.remove_prefix(chunk);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace quillar
