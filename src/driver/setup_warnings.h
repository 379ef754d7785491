#pragma once

#include "driver/run_state.h"

namespace quillar {

/// Warns, one line each on standard error, of a setup that looks mistyped: a drive setting
/// that names no directory, a Y/N line of QUIL.CFG that is neither, a MAXDIZ that is not a
/// plain number, a BADDIR, NODESCDIR or COPYDIR that the settings use and that is not a
/// directory, a directory to scan that does not exist. Changes nothing else: the run goes on
/// as configured, with the exit status it would have had.
void WarnAboutSetup(RunState& state);

/// After QUIL.CFG could not be read: when what was read holds line feeds, the file has line
/// feeds alone for line ends, and a line says how to convert it.
void HintAfterConfigFailure(RunState& state);

}  // namespace quillar
