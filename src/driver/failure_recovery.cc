#include "driver/failure_recovery.h"

#include "driver/run_sequence.h"

namespace quillar {

const char* FatalStageMessage(int stage) {
  switch (stage) {
    case 1:
      return "Error reading QUIL.CFG...";
    case 2:
      return "Error creating temp directory listing...";
    case 3:
      return "Error creating/appending to file listing...";
    case 8:
      return "Config file contains invalid MAXDIZ value...";
    default:
      return nullptr;
  }
}

void WriteRecoveryLineEnd(RunState& state) {
  state.platform.SetColours(12, 0);
  state.platform.ConsoleWriteLine("");
}

Step FailureRecovery(RunState& state) {
  WriteRecoveryLineEnd(state);
  return ContinueAtStage(state);
}

Step ContinueAtStage(RunState& state) {
  switch (state.ErrorStage) {
    case 0:
      ShowUsage(state);
      return FinalCleanUp(state);
    case 4:
      state.Found = 0;
      return Step::ActOnVerdict;
    case 5:
      state.Found = 0;
      return Step::CollectDescription;
    case 6:
      return Step::SeedIndex;
    default:
      break;
  }
  if (const char* message = FatalStageMessage(state.ErrorStage)) {
    state.platform.ConsoleWriteLine(message);
  }
  return Step::FinalCleanUp;
}

}  // namespace quillar
