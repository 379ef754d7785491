#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "export/listed_digests.h"
#include "export/listing_parser.h"
#include "export/out_buffer.h"

namespace quillar {

/// The forms an export takes.
enum class ExportFormat { kText, kJson, kJsonLines, kCsv, kHtml };

/// The format of a name on the command line ("text", "json", "jsonl", "csv", "html").
std::optional<ExportFormat> FormatNamed(std::string_view name);

/// The real file behind a DOS name of the scanned directory.
struct HostFile {
  std::string host_name;  ///< the host file's own name
  std::string link;       ///< its path relative to the current directory, "/" between names
};

/// What a record gains beyond FILE.LST.
struct RecordExtras {
  const Sha256* sha256 = nullptr;  ///< null when the identities know none for the name
  const HostFile* host = nullptr;  ///< null without --dir or when the name is not there
};

/// Settings of every record format.
struct FormatOptions {
  bool host_names = false;  ///< --dir was given: each record names its host file
  bool digests = false;     ///< the identities know a digest for some name (HTML's column)
  std::string title;        ///< the HTML page's title, UTF-8
};

/// One structured export format (every one but text): each call appends its text to `out`.
/// Descriptions arrive as code page 437 bytes and go out as UTF-8, escaped as the format
/// needs.
class RecordFormat {
 public:
  virtual ~RecordFormat() = default;
  virtual void Begin(OutBuffer& out) = 0;
  virtual void BeginRecord(OutBuffer& out, const RecordHead& head, const RecordExtras& extras) = 0;
  virtual void DescriptionLine(OutBuffer& out, std::string_view text) = 0;
  virtual void EndRecord(OutBuffer& out, bool placeholder, const RecordExtras& extras) = 0;
  virtual void End(OutBuffer& out) = 0;
};

/// The writer of a structured format; null for `kText`, which is the file itself.
std::unique_ptr<RecordFormat> MakeRecordFormat(ExportFormat format, const FormatOptions& options);

/// Appends `text` (UTF-8) as the body of a JSON string: quote, backslash and control
/// characters escaped.
void AppendJsonEscaped(std::string& out, std::string_view text);
/// Appends `text` (any bytes) as valid UTF-8: a byte that starts no valid sequence becomes
/// U+FFFD.
void AppendValidUtf8(std::string& out, std::string_view text);

}  // namespace quillar
