#include "archive/disposal.h"

namespace quillar {
// Placeholder until the extraction and disposal land.
Step ExtractDescription(RunState&) { return Step::ReadDescription; }
Step NoDescriptionDecision(RunState&) { return Step::WritePlaceholderRecord; }
Step FinishArchive(RunState& state) {
  state.platform.RunCommand("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul");
  return Step::LoopHead;
}
}  // namespace quillar
