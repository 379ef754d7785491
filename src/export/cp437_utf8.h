#pragma once

#include <string>
#include <string_view>

#include "export/out_buffer.h"

namespace quillar {

/// Appends code page 437 bytes as UTF-8, by the console's table: bytes below 127 as they
/// are, 127 and up as their glyphs.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes);

/// As `AppendCp437AsUtf8`, with every carriage return that stands right before a line feed
/// left out. `pending_cr` carries a carriage return that ended the previous piece of the same
/// text: it is written or dropped with the first byte of this piece (or by `FinishCrLf`).
void AppendCp437AsUtf8DroppingCr(std::string& out, std::string_view bytes, bool& pending_cr);
void AppendCp437AsUtf8DroppingCr(OutBuffer& out, std::string_view bytes, bool& pending_cr);
/// Writes a carriage return still held at the end of the text.
void FinishCrLf(std::string& out, bool& pending_cr);
void FinishCrLf(OutBuffer& out, bool& pending_cr);

}  // namespace quillar
