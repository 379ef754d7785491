#pragma once

#include "run/run_state.h"

namespace quillar {

/// Reads the nine lines of QUIL.CFG on channel 1 under stage 1, then turns MAXDIZ into a
/// number and sizes DescriptionLines under stage 8. Throws `Failure` for a missing or short
/// file, or a MAXDIZ that does not round to a whole number from 0 to 16383.
Step ReadConfiguration(RunState& state);

/// The highest slot of the description table for a MAXDIZ value; throws `Failure` when the
/// value rounds outside 0 to 16383.
int DescriptionSlots(float maxdiz);

}  // namespace quillar
