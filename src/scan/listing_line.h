#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/run_state.h"

namespace quillar {

/// The entry a listing line gives (FullPath built on `scan_path`), or nothing for a line that
/// is not a file line.
std::optional<ArchiveEntry> ParseEntry(std::string_view line, std::string_view scan_path);

/// Replaces the current entry with the one `state.listing_line` gives and goes on with the
/// duplicate check, or sends a line that is not a file line to the loop tail, as also one of
/// the program's own files when the scanned directory is the current one. Never fails on
/// account of the line (a line of 15 to 17 characters gives an empty Size).
Step ParseListingLine(RunState& state);

}  // namespace quillar
