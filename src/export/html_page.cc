#include "export/html_page.h"

#include "export/cp437_utf8.h"

namespace quillar {
namespace {

// The glyphs of code page 437 art touch from line to line only without extra leading.
constexpr std::string_view kStyle =
    "body{font-family:sans-serif;margin:1em}"
    "table{border-collapse:collapse}"
    "th,td{border-bottom:1px solid #ccc;padding:.2em .6em;text-align:left;vertical-align:top}"
    "td.size{text-align:right}"
    "pre{font-family:\"Perfect DOS VGA 437\",\"Lucida Console\",\"DejaVu Sans Mono\","
    "monospace;line-height:1;margin:0}";

class HtmlPage : public RecordFormat {
 public:
  explicit HtmlPage(const FormatOptions& options) : options_(options) {}

  void Begin(std::string& out) override {
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n<title>";
    AppendHtmlEscaped(out, options_.title);
    out.append("</title>\n<style>").append(kStyle).append("</style>\n</head>\n<body>\n<h1>");
    AppendHtmlEscaped(out, options_.title);
    out += "</h1>\n<table>\n<thead><tr><th>Name</th><th>Size</th><th>Date</th>";
    if (options_.digests) out += "<th>SHA-256</th>";
    out += "<th>Description</th></tr></thead>\n<tbody>\n";
  }
  void BeginRecord(std::string& out, const RecordHead& head, const RecordExtras& extras) override {
    out += "<tr><td class=\"name\">";
    scratch_.clear();
    AppendCp437AsUtf8(scratch_, head.name);
    if (extras.host) {
      out += "<a href=\"";
      AppendUrlPath(out, extras.host->link);
      out += "\">";
      AppendHtmlEscaped(out, scratch_);
      out += "</a>";
    } else {
      AppendHtmlEscaped(out, scratch_);
    }
    out += "</td><td class=\"size\">";
    if (head.size) out += std::to_string(*head.size);
    out += "</td><td class=\"date\">";
    if (head.date) out += *head.date;
    out += "</td>";
    if (options_.digests) {
      out += "<td class=\"sha256\"><code>";
      if (extras.sha256) out += HexOf(*extras.sha256);
      out += "</code></td>";
    }
    // Whether the record is a placeholder shows only at its end: the class goes on the
    // cell, the block is written as the lines come.
    out += "<td><pre>";
    first_line_ = true;
  }
  void DescriptionLine(std::string& out, std::string_view text) override {
    if (!first_line_) out += '\n';
    first_line_ = false;
    scratch_.clear();
    AppendCp437AsUtf8(scratch_, text);
    AppendHtmlEscaped(out, scratch_);
  }
  void EndRecord(std::string& out, bool, const RecordExtras&) override {
    out += "</pre></td></tr>\n";
  }
  void End(std::string& out) override { out += "</tbody>\n</table>\n</body>\n</html>\n"; }

 private:
  FormatOptions options_;
  std::string scratch_;
  bool first_line_ = true;
};

}  // namespace

std::unique_ptr<RecordFormat> MakeHtmlPage(const FormatOptions& options) {
  return std::make_unique<HtmlPage>(options);
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  char control_picture[3] = {'\xE2', '\x90', '\x80'};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\t') continue;
    std::string_view entity;
    switch (c) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) continue;
        // A control character, which no page may hold: its picture (U+2400 on).
        control_picture[2] = static_cast<char>(0x80 + c);
        entity = std::string_view(control_picture, 3);
    }
    out.append(text.substr(plain, i - plain)).append(entity);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

void AppendUrlPath(std::string& out, std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                       c == '~' || c == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  }
}

}  // namespace quillar
