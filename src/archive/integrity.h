#pragma once

#include "run/run_state.h"

namespace quillar {

/// Announces the archive and runs the optional test batch.
Step TestArchive(RunState& state);
/// Stage 4, Found 1, the archive opened on channel 3.
Step ProbeArchive(RunState& state);
/// "[ok]" and the extraction for a present archive, else the failed-archive handling.
Step ActOnVerdict(RunState& state);
/// "BAD CRC! " and the move to BADDIR (not in copy mode); RecordInIndex 0 in either mode.
Step RejectArchive(RunState& state);

}  // namespace quillar
