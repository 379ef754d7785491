#include "scan/listing_line.h"

namespace quillar {
// Placeholder until the listing lands.
std::optional<ArchiveEntry> ParseEntry(std::string_view, std::string_view) { return std::nullopt; }
Step ParseListingLine(RunState& state) {
  state.finish_from = FinishFrom::NotArchive;
  return Step::FinishArchive;
}
}  // namespace quillar
