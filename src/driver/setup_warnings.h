#pragma once

#include <string>

#include "run/run_state.h"

namespace quillar {

/// Warns, one line each on standard error, of a setup that looks mistyped: a drive setting
/// that names no directory, a Y/N line of QUIL.CFG that is neither, a MAXDIZ that is not a
/// plain number, a BADDIR, NODESCDIR or COPYDIR that the settings use and that is not a
/// directory, a directory to scan that does not exist. Changes nothing else: the run goes on
/// as configured, with the exit status it would have had.
/// Each warning is counted in `RunState::warnings_given`.
void WarnAboutSetup(RunState& state);

/// After QUIL.CFG could not be read (`what` is the failure's text): one line saying why in
/// the user's terms: line feeds alone for line ends (and how to convert them), no QUIL.CFG
/// in the current directory (named), the first of the nine lines that is missing, or the
/// failure itself.
void HintAfterConfigFailure(RunState& state, const std::string& what);

}  // namespace quillar
