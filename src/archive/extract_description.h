#pragma once

#include "run/run_state.h"

namespace quillar {

/// Has the archiver extract FILE_ID.DIZ into the current directory.
Step ExtractDescription(RunState& state);

}  // namespace quillar
