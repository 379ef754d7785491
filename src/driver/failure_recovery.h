#pragma once

#include "run/run_state.h"

namespace quillar {

/// The recovery by error stage: the line end in 12 on 0; then for stage 1, 2, 3 or 8 its
/// message and FinalCleanUp; for 4 Found 0 and ActOnVerdict; for 5 Found 0 and
/// CollectDescription; for 6 SeedIndex. Stage 0 shows the usage text and runs FinalCleanUp here,
/// returning End. Any failure inside it is the caller's to treat as fatal.
Step FailureRecovery(RunState& state);

/// The line end every recovery starts with, in 12 on 0: it finishes a screen line left open
/// ("Testing ...", "[ok]"), or is an empty line.
void WriteRecoveryLineEnd(RunState& state);
/// The recovery after its line end: where the run goes on by ErrorStage.
Step ContinueAtStage(RunState& state);

/// The message a fatal stage shows, or nothing for the stages that continue.
const char* FatalStageMessage(int stage);

}  // namespace quillar
