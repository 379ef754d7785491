#pragma once

#include "run/run_state.h"

namespace quillar {

/// Marks the archive for the index; moves one without description to NODESCDIR, never one
/// whose record is already in FILE.LST.
Step HandleMissingDescription(RunState& state);
/// The loop tail: the copy in copy mode (for a handled or passed-over archive only) and the
/// deletion of FILE_ID.DIZ.
Step FinishArchive(RunState& state);

}  // namespace quillar
