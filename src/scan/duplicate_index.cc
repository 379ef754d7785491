#include "scan/duplicate_index.h"

namespace quillar {
// Placeholder until the duplicate index lands.
Step PrepareIndex(RunState&) { return Step::OpenFileList; }
Step SeedIndex(RunState&) { return Step::OpenFileList; }
Step CheckDuplicate(RunState&) { return Step::TestArchive; }
Step AppendToIndex(RunState&) { return Step::FinishArchive; }
}  // namespace quillar
