#include "export/byte_map.h"

#include <cstring>

#include "platform/console.h"

namespace quillar {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Whether some byte of `word` is below `limit` (at most 128); may say so for a byte of 128 or
// more, which is never plain either.
bool HasBelow(std::uint64_t word, unsigned limit) { return ((word - kOnes * limit) & kHighs) != 0; }
bool HasByte(std::uint64_t word, unsigned char byte) { return HasBelow(word ^ (kOnes * byte), 1); }
// Whether some byte is 127 or more.
bool HasHigh(std::uint64_t word) { return ((word | (word + kOnes)) & kHighs) != 0; }

}  // namespace

ByteMap::ByteMap(const std::vector<std::pair<unsigned char, std::string>>& escapes) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    Entry& entry = entries_[byte];
    if (glyph.empty()) {
      const char one = static_cast<char>(byte);
      std::memcpy(&entry.bytes, &one, 1);
      entry.size = 1;
      plain_[byte] = true;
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
    plain_[byte] = false;
    if (byte < 32) {
      controls_plain_ = false;
    } else if (byte < 127 && specials_ < special_.size()) {
      special_[specials_++] = byte;
    } else if (byte < 127) {
      words_ = false;  // too many to test in a word
    }
  }
  for (int byte = 0; byte < 32; ++byte) {
    if (plain_[byte] != controls_plain_) words_ = false;  // some controls plain, some not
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
    while (run < end) {
      // Eight bytes at a time while none of them needs its entry.
      if (words_ && end - run >= 8) {
        std::uint64_t word;
        std::memcpy(&word, run, 8);
        bool plain = !HasHigh(word) && (controls_plain_ || !HasBelow(word, 32));
        for (std::size_t i = 0; i < specials_; ++i) plain = plain && !HasByte(word, special_[i]);
        if (plain) {
          run += 8;
          continue;
        }
      }
      if (!plain_[*run]) break;
      ++run;
    }
    std::memcpy(to, from, static_cast<std::size_t>(run - from));
    to += run - from;
    if (run == end) break;
    const Entry& entry = entries_[*run];
    std::memcpy(to, &entry.bytes, kWidest);  // the whole entry: one store, not a loop
    to += entry.size;
    from = run + 1;
  }
  return to;
}

}  // namespace quillar
