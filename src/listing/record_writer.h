#pragma once

#include <string>
#include <string_view>

#include "run/run_state.h"

namespace quillar {

/// Appends blanks up to `width` characters, then the field. Throws when the line is longer.
void PadTo(std::string& line, std::size_t width, std::string_view field);
/// Appends the full record to FILE.LST and echoes the description. The record goes in whole
/// or not at all (FILE.LST cut back on a failure); then `record_written` is set.
Step WriteListingRecord(RunState& state);
/// The two-line placeholder record when Found is 0, NODESC is "N" and no record was written
/// for this line; whole or not at all, as the full record.
Step WritePlaceholderRecord(RunState& state);

}  // namespace quillar
