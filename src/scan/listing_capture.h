#pragma once

#include "run/run_state.h"

namespace quillar {

/// Runs "DIR ScanPath /DIRSWITCH > !!!!!!!!.TMP" under stage 2.
Step CaptureListing(RunState& state);
/// Stage 4, an empty line, the listing opened on channel 2.
Step OpenListing(RunState& state);

}  // namespace quillar
