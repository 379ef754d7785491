#pragma once

#include <string>

#include "driver/run_state.h"

namespace quillar {

/// Has the archiver extract FILE_ID.DIZ into the current directory.
Step ExtractDescription(RunState& state);
/// Marks the archive for the index; moves one without description to NODESCDIR, never one
/// whose record is already in FILE.LST.
Step NoDescriptionDecision(RunState& state);
/// In copy mode, copies a handled or passed-over archive into COPYDIR and checks that the
/// copy is whole and on the disk; only then does the archive go on to the index. A copy
/// that failed is reported, and the archive skips the index.
Step CopyArchive(RunState& state);
/// "; NAME is not recorded in FILE.IDX" for an archive that would have been recorded but
/// for a failed copy; empty otherwise.
std::string NotRecordedNote(const RunState& state);
/// The loop tail: the deletion of FILE_ID.DIZ.
Step FinishArchive(RunState& state);

}  // namespace quillar
