#include "export/cp437_utf8.h"

#include <array>
#include <cstring>

#include "platform/console.h"

namespace quillar {
namespace {

// Every byte's UTF-8 form, at most three bytes, made once from the console's glyphs.
struct Glyph {
  char bytes[3];
  unsigned char size;
};

std::array<Glyph, 256> MakeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& glyph = glyphs[byte];
    const std::string_view text = Cp437Glyph(static_cast<unsigned char>(byte));
    if (text.empty()) {
      glyph.bytes[0] = static_cast<char>(byte);
      glyph.size = 1;
    } else {
      std::memcpy(glyph.bytes, text.data(), text.size());
      glyph.size = static_cast<unsigned char>(text.size());
    }
  }
  return glyphs;
}

const std::array<Glyph, 256> kGlyphs = MakeGlyphs();

// Writes the UTF-8 form of `bytes` at `to` (room for three bytes each); returns the end.
// Runs of plain characters are copied as they stand.
char* Decode(const unsigned char* from, const unsigned char* end, char* to, bool drop_cr) {
  while (from < end) {
    const unsigned char* run = from;
    while (run < end && *run < 127 && *run != '\r') ++run;
    std::memcpy(to, from, static_cast<std::size_t>(run - from));
    to += run - from;
    if (run == end) break;
    const unsigned char byte = *run;
    from = run + 1;
    if (byte == '\r') {
      if (drop_cr && from < end && *from == '\n') continue;
      *to++ = '\r';
      continue;
    }
    const Glyph& glyph = kGlyphs[byte];
    to[0] = glyph.bytes[0];
    to[1] = glyph.bytes[1];
    to[2] = glyph.bytes[2];
    to += glyph.size;
  }
  return to;
}

void Append(std::string& out, std::string_view bytes, bool drop_cr) {
  const std::size_t start = out.size();
  out.resize(start + 3 * bytes.size());
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  char* end = Decode(from, from + bytes.size(), out.data() + start, drop_cr);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

void AppendCp437AsUtf8(std::string& out, std::string_view bytes) { Append(out, bytes, false); }

void AppendCp437AsUtf8DroppingCr(std::string& out, std::string_view bytes, bool& pending_cr) {
  if (bytes.empty()) return;
  if (pending_cr) {
    if (bytes.front() != '\n') out += '\r';
    pending_cr = false;
  }
  if (bytes.back() == '\r') {
    // Whether it goes depends on the next piece's first byte.
    bytes.remove_suffix(1);
    pending_cr = true;
  }
  Append(out, bytes, true);
}

void FinishCrLf(std::string& out, bool& pending_cr) {
  if (pending_cr) out += '\r';
  pending_cr = false;
}

}  // namespace quillar
