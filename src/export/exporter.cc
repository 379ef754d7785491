/*
 * Drives an export from raw listing bytes to the output sink. Feed cuts its input into pieces for
 * the parser, which calls back into this class; the callbacks pass each record to the chosen
 * format, which writes into one shared buffer. Without a format object the bytes themselves are
 * converted instead. HandOn empties the buffer into the sink, and Finish must come last.
 */
#include "export/exporter.h"

#include "export/cp437_utf8.h"

namespace quillar {
namespace {

constexpr std::size_t kPiece = 1 << 20;

}  // namespace

// The setup is copied, but the sinks and the objects its pointers name are not, so they must
// outlive the exporter.
Exporter::Exporter(const ExportSetup& setup, OutputSink& out, OutputSink& errors)
    : setup_(setup), out_(out), errors_(errors), buffer_(kPiece + kPiece / 2) {
  FormatOptions options;
  options.host_names = setup_.host_files != nullptr;
  options.digests = setup_.digests != nullptr && !setup_.digests->empty();
  options.title = setup_.title;
  format_ = MakeRecordFormat(setup_.format, options);
}

// Called from both Feed and Finish, so that a listing without a byte still gets its opening and
// its end.
void Exporter::Start() {
  // Nothing goes out before the listing could be read.
  if (started_) return;
  started_ = true;
  if (format_) format_->Begin(buffer_);
}

void Exporter::HandOn(bool all) {
  // Less than a full piece waits for more, unless `all` is set at the end.
  if (buffer_.empty() || (!all && buffer_.size() < kPiece)) return;
  out_.Write(buffer_.view());
  buffer_.clear();
}

void Exporter::Feed(std::string_view bytes) {
  Start();
  // The text is the file itself; the records are still read for what they report.
  while (!bytes.empty()) {
    // Quarter pieces let the buffer be handed on between them, however much one call brings. A
    // line end cut in two here is mended through pending_cr_.
    const std::string_view piece = bytes.substr(0, kPiece / 4);
    bytes.remove_prefix(piece.size());
    if (!format_) AppendCp437AsUtf8DroppingCr(buffer_, piece, pending_cr_);
    parser_.Feed(piece);
    HandOn(false);
  }
}

void Exporter::Finish() {
  Start();
  // Must precede End, so that anything the parser still reports lands before the closing part.
  parser_.Finish();
  if (format_) {
    format_->End(buffer_);
  } else {
    FinishCrLf(buffer_, pending_cr_);
  }
  HandOn(true);
}

void Exporter::BeginRecord(const RecordHead& head) {
  if (!format_) return;
  // Starts afresh, or a record without a host file would keep the previous one's.
  extras_ = RecordExtras{};
  if (setup_.digests) extras_.sha256 = setup_.digests->Find(head.name);
  if (setup_.host_files) {
    host_ = setup_.host_files->Find(head.name);
    if (host_) {
      // Points into a member, since EndRecord uses extras_ again after this call has returned.
      extras_.host = &*host_;
    } else {
      // Only a warning: problems_ stays as it was and the record is still exported, without host
      // data.
      std::string warning = "quilexport: warning: " + setup_.source_name + " line " +
                            std::to_string(head.line) + ": no file ";
      warning.append(head.name).append(" in ").append(setup_.host_files->Directory());
      errors_.Write(warning + "\n");
    }
  }
  format_->BeginRecord(buffer_, head, extras_);
}

void Exporter::DescriptionLine(std::string_view text) {
  if (format_) format_->DescriptionLine(buffer_, text);
}

void Exporter::EndRecord(bool placeholder) {
  if (!format_) return;
  format_->EndRecord(buffer_, placeholder, extras_);
  HandOn(false);
}

void Exporter::Problem(std::uint64_t line, std::string_view what) {
  // Unlike the record callbacks this does not test format_, so problems are reported for plain
  // text too.
  problems_ = true;
  std::string report = "quilexport: " + setup_.source_name + " line " + std::to_string(line) + ": ";
  report.append(what).append("\n");
  errors_.Write(report);
}

}  // namespace quillar
