#include "listing/record_writer.h"

namespace quillar {
// Placeholder until the record writer lands.
void PadTo(std::string& line, std::size_t, std::string_view field) { line += field; }
Step WriteListingRecord(RunState&) { return Step::NoDescriptionDecision; }
Step WritePlaceholderRecord(RunState&) { return Step::AppendToIndex; }
}  // namespace quillar
