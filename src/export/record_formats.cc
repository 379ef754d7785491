#include "export/record_formats.h"

#include "export/byte_map.h"
#include "export/cp437_utf8.h"
#include "export/html_page.h"

namespace quillar {
namespace {

// Code page 437 bytes as the body of a JSON string: quote, backslash and control characters
// escaped.
ByteMap MakeJsonMap() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::pair<unsigned char, std::string>> escapes = {{'"', "\\\""}, {'\\', "\\\\"}};
  for (int c = 0; c < 0x20; ++c) {
    escapes.emplace_back(c, std::string("\\u00") + kDigits[c >> 4] + kDigits[c & 15]);
  }
  return ByteMap(escapes);
}
const ByteMap kJson = MakeJsonMap();
// Inside a quoted CSV field a quote is doubled.
const ByteMap kCsv({{'"', "\"\""}});

void AppendNumberOrNull(OutBuffer& out, const std::optional<std::uint64_t>& number) {
  out += number ? std::to_string(*number) : "null";
}

// JSON, as one array of objects or as one object a line.
class JsonFormat : public RecordFormat {
 public:
  JsonFormat(bool lines, const FormatOptions& options) : lines_(lines), options_(options) {}

  void Begin(OutBuffer& out) override {
    if (!lines_) out += '[';
  }
  void BeginRecord(OutBuffer& out, const RecordHead& head, const RecordExtras&) override {
    if (!lines_) out += first_ ? "\n" : ",\n";
    first_ = false;
    out += "{\"name\":\"";
    kJson.Append(out, head.name);
    out += "\",\"size\":";
    AppendNumberOrNull(out, head.size);
    out += ",\"date\":";
    if (!head.date.empty()) {
      (out += '"') += head.date;
      out += '"';
    } else {
      out += "null";
    }
    out += ",\"description\":[";
    first_line_ = true;
  }
  void DescriptionLine(OutBuffer& out, std::string_view text) override {
    out += first_line_ ? "\"" : ",\"";
    first_line_ = false;
    kJson.Append(out, text);
    out += '"';
  }
  void EndRecord(OutBuffer& out, bool placeholder, const RecordExtras& extras) override {
    out += placeholder ? "],\"placeholder\":true" : "],\"placeholder\":false";
    if (extras.sha256) ((out += ",\"sha256\":\"") += HexOf(*extras.sha256)) += '"';
    if (options_.host_names) {
      out += ",\"host_name\":";
      if (extras.host) {
        std::string utf8;
        AppendValidUtf8(utf8, extras.host->host_name);
        std::string escaped;
        AppendJsonEscaped(escaped, utf8);
        out += '"';
        out += escaped;
        out += '"';
      } else {
        out += "null";
      }
    }
    out += lines_ ? "}\n" : "}";
  }
  void End(OutBuffer& out) override {
    if (!lines_) out += first_ ? "]\n" : "\n]\n";
  }

 private:
  bool lines_;
  FormatOptions options_;
  bool first_ = true;
  bool first_line_ = true;
};

// Appends one CSV field, quoted when it holds a comma, a quote or a line end.
void AppendCsvField(OutBuffer& out, std::string_view text) {
  // UTF-8 text; its quotes are doubled.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// CSV with CR LF between records and a header line; the description's lines go into one
// quoted field, joined by line feeds.
class CsvFormat : public RecordFormat {
 public:
  explicit CsvFormat(const FormatOptions& options) : options_(options) {}

  void Begin(OutBuffer& out) override {
    out += "name,size,date,description,placeholder,sha256";
    out += options_.host_names ? ",host_name\r\n" : "\r\n";
  }
  void BeginRecord(OutBuffer& out, const RecordHead& head, const RecordExtras&) override {
    std::string name;
    AppendCp437AsUtf8(name, head.name);
    AppendCsvField(out, name);
    out += ',';
    if (head.size) out += std::to_string(*head.size);
    out += ',';
    out += head.date;
    // The description is always quoted, so its lines go out as they come.
    out += ",\"";
    first_line_ = true;
  }
  void DescriptionLine(OutBuffer& out, std::string_view text) override {
    if (!first_line_) out += '\n';
    first_line_ = false;
    kCsv.Append(out, text);
  }
  void EndRecord(OutBuffer& out, bool placeholder, const RecordExtras& extras) override {
    out += placeholder ? "\",true," : "\",false,";
    if (extras.sha256) out += HexOf(*extras.sha256);
    if (options_.host_names) {
      out += ',';
      if (extras.host) {
        std::string utf8;
        AppendValidUtf8(utf8, extras.host->host_name);
        AppendCsvField(out, utf8);
      }
    }
    out += "\r\n";
  }
  void End(OutBuffer&) override {}

 private:
  FormatOptions options_;
  bool first_line_ = true;
};

}  // namespace

std::optional<ExportFormat> FormatNamed(std::string_view name) {
  if (name == "text") return ExportFormat::kText;
  if (name == "json") return ExportFormat::kJson;
  if (name == "jsonl") return ExportFormat::kJsonLines;
  if (name == "csv") return ExportFormat::kCsv;
  if (name == "html") return ExportFormat::kHtml;
  return std::nullopt;
}

std::unique_ptr<RecordFormat> MakeRecordFormat(ExportFormat format, const FormatOptions& options) {
  switch (format) {
    case ExportFormat::kText:
      return nullptr;
    case ExportFormat::kJson:
      return std::make_unique<JsonFormat>(false, options);
    case ExportFormat::kJsonLines:
      return std::make_unique<JsonFormat>(true, options);
    case ExportFormat::kCsv:
      return std::make_unique<CsvFormat>(options);
    case ExportFormat::kHtml:
      return MakeHtmlPage(options);
  }
  return nullptr;
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += "\\u00";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  out.append(text.substr(plain));
}

void AppendValidUtf8(std::string& out, std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = byte(i);
    std::size_t size = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    bool valid = size != 0 && i + size <= text.size();
    for (std::size_t k = 1; valid && k < size; ++k) valid = (byte(i + k) & 0xC0) == 0x80;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (valid && size == 3) {
      valid = !(lead == 0xE0 && byte(i + 1) < 0xA0) && !(lead == 0xED && byte(i + 1) >= 0xA0);
    }
    if (valid && size == 4) {
      valid = !(lead == 0xF0 && byte(i + 1) < 0x90) && !(lead == 0xF4 && byte(i + 1) >= 0x90);
    }
    if (valid) {
      out.append(text.substr(i, size));
      i += size;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
}

}  // namespace quillar
