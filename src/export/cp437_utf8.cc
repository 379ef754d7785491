/*
 * Converts code page 437 text to UTF-8 through one shared table, with templates serving both kinds
 * of output. A text may come in pieces: they must be passed in order with the same pending_cr, and
 * FinishCrLf must follow the last one.
 */
#include "export/cp437_utf8.h"

#include "export/byte_map.h"

namespace quillar {
namespace {

const ByteMap kGlyphs;

template <typename Out>
void DroppingCr(Out& out, std::string_view bytes, bool& pending_cr) {
  // An empty piece has no first byte to decide by, so a held return stays held.
  if (bytes.empty()) return;
  if (pending_cr) {
    // "a\r" followed by "\nb" gives "a\nb"; followed by "b" it gives "a\rb".
    if (bytes.front() != '\n') out += '\r';
    pending_cr = false;
  }
  if (bytes.back() == '\r') {
    // Whether it goes depends on the next piece's first byte.
    bytes.remove_suffix(1);
    pending_cr = true;
  }
  // Only the return next to the feed goes: "a\r\r\n" gives "a\r\n".
  for (;;) {
    const std::size_t line_end = bytes.find("\r\n");
    if (line_end == std::string_view::npos) break;
    kGlyphs.Append(out, bytes.substr(0, line_end));
    bytes.remove_prefix(line_end + 1);  // the line feed stays
  }
  kGlyphs.Append(out, bytes);
}

template <typename Out>
void Finish(Out& out, bool& pending_cr) {
  if (pending_cr) out += '\r';
  // Cleared so that a second call writes nothing.
  pending_cr = false;
}

}  // namespace

void AppendCp437AsUtf8(std::string& out, std::string_view bytes) { kGlyphs.Append(out, bytes); }

void AppendCp437AsUtf8DroppingCr(std::string& out, std::string_view bytes, bool& pending_cr) {
  DroppingCr(out, bytes, pending_cr);
}
void AppendCp437AsUtf8DroppingCr(OutBuffer& out, std::string_view bytes, bool& pending_cr) {
  DroppingCr(out, bytes, pending_cr);
}
void FinishCrLf(std::string& out, bool& pending_cr) { Finish(out, pending_cr); }
void FinishCrLf(OutBuffer& out, bool& pending_cr) { Finish(out, pending_cr); }

}  // namespace quillar
