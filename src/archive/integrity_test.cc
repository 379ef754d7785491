#include "archive/integrity_test.h"

namespace quillar {
// Placeholder until the integrity test lands.
Step TestArchive(RunState&) { return Step::ProbeArchive; }
Step ProbeArchive(RunState&) { return Step::VerdictStep; }
Step VerdictStep(RunState&) { return Step::RejectArchive; }
Step RejectArchive(RunState&) { return Step::AppendToIndex; }
}  // namespace quillar
