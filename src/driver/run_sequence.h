#pragma once

#include "run/run_state.h"

namespace quillar {

/// The banner: an empty line, the three banner lines in 15, 7 and 8 on 0, an empty line.
void ShowBanner(RunState& state);
/// The usage text in 15 on 0.
void ShowUsage(RunState& state);
/// Stage 3, the message in 11 on 0, FILE.LST opened for appending on channel 1.
Step OpenFileList(RunState& state);
/// The end-of-listing test and the next listing line.
Step ReadListingLine(RunState& state);
/// Deletes the two working files through the interpreter and closes every channel.
Step FinalCleanUp(RunState& state);

}  // namespace quillar
