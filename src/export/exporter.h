#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "export/listed_digests.h"
#include "export/listing_parser.h"
#include "export/record_formats.h"
#include "platform/interfaces/output_sink.h"

namespace quillar {

/// Where the DOS names of FILE.LST are found on the host (--dir).
class HostFiles {
 public:
  virtual ~HostFiles() = default;
  /// The host file a DOS name names; nothing when there is none.
  virtual std::optional<HostFile> Find(std::string_view dos_name) = 0;
  /// The directory as the user named it, for messages.
  virtual std::string Directory() const = 0;
};

/// What an export is made of.
struct ExportSetup {
  ExportFormat format = ExportFormat::kText;
  std::string title;
  std::string source_name = "FILE.LST";    ///< the listing as messages name it
  const ListedDigests* digests = nullptr;  ///< null: no digests known
  HostFiles* host_files = nullptr;         ///< null without --dir
};

/// Turns FILE.LST, fed as it is read, into the export on `out`, in constant memory: the
/// output is handed on in pieces of about a mebibyte. A line that is no part of a record, a
/// record without its separator and a field that does not fit its columns are reported on
/// `errors`, one line each ("quilexport: FILE.LST line 12: ..."), and the rest is exported.
class Exporter : private ListingEvents {
 public:
  Exporter(const ExportSetup& setup, OutputSink& out, OutputSink& errors);

  /// The next bytes of the listing. Throws what `out` throws.
  void Feed(std::string_view bytes);
  /// The end of the listing: the export is finished and handed on whole.
  void Finish();
  /// True when something in the listing was reported.
  bool problems() const { return problems_; }

 private:
  void BeginRecord(const RecordHead& head) override;
  void DescriptionLine(std::string_view text) override;
  void EndRecord(bool placeholder) override;
  void Problem(std::uint64_t line, std::string_view what) override;
  void Start();
  void HandOn(bool all);

  ExportSetup setup_;
  OutputSink& out_;
  OutputSink& errors_;
  std::unique_ptr<RecordFormat> format_;
  ListingParser parser_{*this};
  OutBuffer buffer_;
  bool started_ = false;
  bool pending_cr_ = false;
  bool problems_ = false;
  RecordExtras extras_;
  std::optional<HostFile> host_;
};

}  // namespace quillar
