#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "export/record_formats.h"

namespace quillar {

/// One HTML page that stands alone: UTF-8, its style inside, no script and no outside file.
/// The records are the rows of a table, each description in a `pre` block in a monospace
/// font so that code page 437 art keeps its shape; with host names, each name links to its
/// file, relative to the page. Every tag is closed, so the page also reads as XML.
std::unique_ptr<RecordFormat> MakeHtmlPage(const FormatOptions& options);

/// Appends UTF-8 text with "&", "<", ">" and '"' escaped, and a control character other than
/// tab and line feed shown as its picture (U+2400 to U+241F).
void AppendHtmlEscaped(std::string& out, std::string_view text);
/// Appends a relative path as a URL path: every byte but letters, digits, "-._~/" as %XX.
void AppendUrlPath(std::string& out, std::string_view path);

}  // namespace quillar
