#pragma once

#include <string>

#include "run/run_state.h"

namespace quillar {

/// Has the archiver extract FILE_ID.DIZ into the current directory.
Step ExtractDescription(RunState& state);

/// The ZIP extraction command of the current archive.
std::string ZipExtractionLine(const RunState& state);

/// For a ZIP archive that came out without description: when QUIL.DAT is not in the current
/// directory, its extraction could not run, and that is reported as a failure.
void CheckAnswerFile(RunState& state);

}  // namespace quillar
