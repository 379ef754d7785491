#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/out_buffer.h"

namespace quillar {

/// What each code page 437 byte becomes in one kind of output: the UTF-8 glyph the console
/// shows for it (bytes below 127 as they are), or the escape the output needs instead. The
/// bytes that stay as they are go through in runs.
class ByteMap {
 public:
  /// The console's glyphs, with `escapes` (byte, text of at most 8 bytes) taking the place
  /// of some bytes.
  explicit ByteMap(const std::vector<std::pair<unsigned char, std::string>>& escapes = {});

  /// The most bytes one byte becomes.
  static constexpr std::size_t kWidest = 8;

  /// Appends the mapped form of `bytes`.
  void Append(OutBuffer& out, std::string_view bytes) const {
    out.Commit(Write(bytes, out.Room(kWidest * bytes.size())));
  }
  void Append(std::string& out, std::string_view bytes) const;
  /// Writes the mapped form of `bytes` at `to` (room for `kWidest` bytes each); returns
  /// the end.
  char* Write(std::string_view bytes, char* to) const;

 private:
  struct Entry {
    std::uint64_t bytes;  ///< written whole, `size` of them count
    std::uint8_t size;
  };
  std::array<Entry, 256> entries_{};
  // For the test of sixteen bytes at once, which may send a plain byte through its entry but
  // never the other way: whether every byte below 32 is its own form, and the text bytes
  // that are not (at most four, else every byte goes through its entry).
  bool controls_plain_ = true;
  std::array<unsigned char, 4> special_{};
  std::size_t specials_ = 0;
  bool words_ = true;
};

}  // namespace quillar
