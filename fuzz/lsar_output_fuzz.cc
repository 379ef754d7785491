// The readers of lsar's test lines and JSON listing, on any text: they end, never read past
// the text, and every member they give has a line or an entry behind it.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "platform/archivers/other/lsar_output.h"

using namespace quillar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LsarTestLines lines = ParseLsarTest(text);
  const std::size_t line_count =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  FUZZ_CHECK(static_cast<std::size_t>(lines.passed) + lines.damaged.size() +
                 lines.untested.size() <=
             line_count);
  if (std::optional<std::vector<LsarMember>> members = ParseLsarListing(text)) {
    std::size_t names = 0;
    for (std::size_t at = text.find("XADIndex"); at != std::string_view::npos;
         at = text.find("XADIndex", at + 1)) {
      ++names;
    }
    // Each member needs an index, written at least once in the text (an escaped key aside).
    FUZZ_CHECK(members->size() <= names || text.find('\\') != std::string_view::npos);
  }
  return 0;
}
