#include "export/html_page.h"

#include "export/byte_map.h"

namespace quillar {
namespace {

// Code page 437 bytes as page text: "&", "<", ">" and '"' as entities, a control character
// other than tab and line feed as its picture (U+2400 on), which a page may hold.
ByteMap MakeHtmlMap() {
  std::vector<std::pair<unsigned char, std::string>> escapes = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
  for (int c = 0; c < 0x20; ++c) {
    if (c != '\t' && c != '\n') escapes.emplace_back(c, std::string("\xE2\x90") + char(0x80 + c));
  }
  return ByteMap(escapes);
}
const ByteMap kHtml = MakeHtmlMap();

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

  void Begin(OutBuffer& out) override {
    std::string title;
    AppendHtmlEscaped(title, options_.title);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\" />\n<title>";
    out += title;
    out += "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>";
    out += title;
    out += "</h1>\n<table>\n<thead><tr><th>Name</th><th>Size</th><th>Date</th>";
    if (options_.digests) out += "<th>SHA-256</th>";
    out += "<th>Description</th></tr></thead>\n<tbody>\n";
  }
  void BeginRecord(OutBuffer& out, const RecordHead& head, const RecordExtras& extras) override {
    out += "<tr><td class=\"name\">";
    if (extras.host) {
      std::string link;
      AppendUrlPath(link, extras.host->link);
      out += "<a href=\"";
      out += link;
      out += "\">";
      kHtml.Append(out, head.name);
      out += "</a>";
    } else {
      kHtml.Append(out, head.name);
    }
    out += "</td><td class=\"size\">";
    if (head.size) out += std::to_string(*head.size);
    out += "</td><td class=\"date\">";
    out += head.date;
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
  void DescriptionLine(OutBuffer& out, std::string_view text) override {
    if (!first_line_) out += '\n';
    first_line_ = false;
    kHtml.Append(out, text);
  }
  void EndRecord(OutBuffer& out, bool, const RecordExtras&) override {
    out += "</pre></td></tr>\n";
  }
  void End(OutBuffer& out) override { out += "</tbody>\n</table>\n</body>\n</html>\n"; }

 private:
  FormatOptions options_;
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
