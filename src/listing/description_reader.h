#pragma once

#include "run/run_state.h"

namespace quillar {

/// Stage 5, channel 3 closed, Found 1, FILE_ID.DIZ opened on channel 3.
Step ReadDescription(RunState& state);
/// The two reading passes and clean-ups when Found is 1; else the no-description decision.
/// A pass stops at MAXDIZ lines or when the table's last slot is filled.
Step CollectDescription(RunState& state);
/// Writes slots 1 to DescriptionCount, cleaned, over FILE_ID.DIZ on channel 5.
void RewriteDescription(RunState& state);

}  // namespace quillar
