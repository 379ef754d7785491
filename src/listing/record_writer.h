#pragma once

#include <string>
#include <string_view>

#include "driver/run_state.h"

namespace quillar {

/// Appends blanks up to `width` characters, then the field.
void PadTo(std::string& line, std::size_t width, std::string_view field);
/// Appends the full record to FILE.LST and echoes the description.
Step WriteListingRecord(RunState& state);
/// The two-line placeholder record when Found is 0 and NODESC is "N".
Step WritePlaceholderRecord(RunState& state);

}  // namespace quillar
