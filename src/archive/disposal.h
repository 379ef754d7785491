#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"

namespace quillar {

/// Runs `line`, a MOVE of the current archive out of the scanned directory, then
/// `CheckArchiveLeft` with what it wrote on standard error.
void MoveArchiveAway(RunState& state, const std::string& line);
/// After `line` was to move the current archive out of the scanned directory and wrote
/// `errors` on standard error: an archive still in its place was refused, a failure reported
/// with those errors (or that nothing was moved). Otherwise the errors (a taken name) are
/// passed on as they are.
void CheckArchiveLeft(RunState& state, const std::string& line,
                      const std::vector<std::string>& errors);
/// Marks the archive for the index; moves one without description to NODESCDIR, never one
/// whose record is already in FILE.LST.
Step HandleMissingDescription(RunState& state);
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
