#include "export/byte_map.h"

#include <bit>
#include <cstring>

#include "platform/process/console.h"

namespace quillar {
namespace {

using Bytes16 = unsigned char __attribute__((vector_size(16)));

// How many bytes of a block come before the first one marked (all bits set) in `mask`,
// whose two halves are `halves`.
template <typename Mask>
std::size_t PlainBytes(const std::uint64_t (&halves)[2], const Mask& mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return halves[0] != 0 ? std::countr_zero(halves[0]) / 8 : 8 + std::countr_zero(halves[1]) / 8;
  } else {
    std::size_t plain = 0;
    while (mask[plain] == 0) ++plain;
    return plain;
  }
}

}  // namespace

ByteMap::ByteMap(const std::vector<std::pair<unsigned char, std::string>>& escapes) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    Entry& entry = entries_[byte];
    if (glyph.empty()) {
      const char one = static_cast<char>(byte);
      std::memcpy(&entry.bytes, &one, 1);
      entry.size = 1;
    } else {
      std::memcpy(&entry.bytes, glyph.data(), glyph.size());
      entry.size = static_cast<std::uint8_t>(glyph.size());
    }
  }
  for (const auto& [byte, text] : escapes) {
    Entry& entry = entries_[byte];
    entry.bytes = 0;
    std::memcpy(&entry.bytes, text.data(), std::min(text.size(), kWidest));
    entry.size = static_cast<std::uint8_t>(std::min(text.size(), kWidest));
    if (byte < 32) {
      controls_plain_ = false;
    } else if (byte < 127 && specials_ < special_.size()) {
      special_[specials_++] = byte;
    } else if (byte < 127) {
      words_ = false;  // too many to test in a word
    }
  }
}

void ByteMap::Append(std::string& out, std::string_view bytes) const {
  const std::size_t start = out.size();
  out.resize(start + kWidest * bytes.size());
  char* end = Write(bytes, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* ByteMap::Write(std::string_view bytes, char* to) const {
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = from + bytes.size();
  // Sixteen bytes at a time: those before the first one that needs its entry are copied as
  // they stand. The room of `kWidest` bytes for each byte not yet read takes the whole
  // sixteen, of which only the plain ones count.
  while (words_ && end - from >= 16) {
    Bytes16 block;
    std::memcpy(&block, from, 16);
    auto other = block >= 127;
    if (!controls_plain_) other |= block < 32;
    for (std::size_t i = 0; i < specials_; ++i) other |= block == special_[i];
    std::uint64_t halves[2];
    std::memcpy(halves, &other, 16);
    std::memcpy(to, from, 16);
    if ((halves[0] | halves[1]) == 0) {
      to += 16;
      from += 16;
      continue;
    }
    const std::size_t plain = PlainBytes(halves, other);
    to += plain;
    from += plain;
    const Entry& entry = entries_[*from++];
    std::memcpy(to, &entry.bytes, kWidest);
    to += entry.size;
  }
  while (from < end) {
    const Entry& entry = entries_[*from++];
    std::memcpy(to, &entry.bytes, kWidest);  // the whole entry: one store, no test
    to += entry.size;
  }
  return to;
}

}  // namespace quillar
