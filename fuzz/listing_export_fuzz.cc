// The export of FILE.LST. Any bytes, in any format: fed whole or in two pieces split
// anywhere, the export and its reports are the same, and the export is valid UTF-8.
#include <string>

#include "export/exporter.h"
#include "export/record_formats.h"
#include "fuzz_support.h"
#include "platform/shell/file_streams.h"

using namespace quillar;

namespace {

struct Exported {
  std::string out;
  std::string errors;
};

Exported Export(ExportFormat format, std::string_view listing, std::size_t split) {
  StringOutputSink out;
  StringOutputSink errors;
  ExportSetup setup;
  setup.format = format;
  setup.title = "T";
  Exporter exporter(setup, out, errors);
  exporter.Feed(listing.substr(0, split));
  exporter.Feed(listing.substr(split));
  exporter.Finish();
  return {out.text(), errors.text()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  constexpr ExportFormat kFormats[] = {ExportFormat::kText, ExportFormat::kJson,
                                       ExportFormat::kJsonLines, ExportFormat::kCsv,
                                       ExportFormat::kHtml};
  const ExportFormat format = kFormats[data[0] % 5];
  const std::string_view listing(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t split = listing.size() * data[1] / 255;

  const Exported whole = Export(format, listing, listing.size());
  const Exported pieces = Export(format, listing, split);
  FUZZ_CHECK(whole.out == pieces.out);
  FUZZ_CHECK(whole.errors == pieces.errors);
  std::string valid;
  AppendValidUtf8(valid, whole.out);
  FUZZ_CHECK(valid == whole.out);
  FUZZ_CHECK(whole.errors.empty() || whole.errors.back() == '\n');
  return 0;
}
