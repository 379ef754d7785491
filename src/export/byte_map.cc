#include "export/byte_map.h"

#include <cstring>

#include "platform/console.h"

namespace quillar {

ByteMap::ByteMap(const std::vector<std::pair<unsigned char, std::string>>& escapes) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    Entry& entry = entries_[byte];
    if (glyph.empty()) {
      entry.bytes[0] = static_cast<char>(byte);
      entry.size = 1;
      plain_[byte] = true;
    } else {
      std::memcpy(entry.bytes, glyph.data(), glyph.size());
      entry.size = static_cast<std::uint8_t>(glyph.size());
    }
  }
  for (const auto& [byte, text] : escapes) {
    Entry& entry = entries_[byte];
    std::memcpy(entry.bytes, text.data(), std::min(text.size(), kWidest));
    entry.size = static_cast<std::uint8_t>(std::min(text.size(), kWidest));
    plain_[byte] = false;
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
  while (from < end) {
    const unsigned char* run = from;
    while (run < end && plain_[*run]) ++run;
    std::memcpy(to, from, static_cast<std::size_t>(run - from));
    to += run - from;
    if (run == end) break;
    const Entry& entry = entries_[*run];
    std::memcpy(to, entry.bytes, kWidest);  // the whole entry: one move, not a loop
    to += entry.size;
    from = run + 1;
  }
  return to;
}

}  // namespace quillar
