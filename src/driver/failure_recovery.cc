/*
 * Decides from ErrorStage where a run resumes after a failed step. The console line is ended
 * first; then the stage either leads on to a later step of the run or shows a message and heads
 * for the clean-up.
 */
#include "driver/failure_recovery.h"

#include "driver/run_sequence.h"

namespace quillar {

const char* FatalStageMessage(int stage) {
  switch (stage) {
    case kStageConfiguration:
      return "Error reading QUIL.CFG...";
    case kStageCaptureListing:
      return "Error creating temp directory listing...";
    case kStageFileList:
      return "Error creating/appending to file listing...";
    case kStageMaxdiz:
      return "Config file contains invalid MAXDIZ value...";
    default:
      return nullptr;
  }
}

void WriteRecoveryLineEnd(RunState& state) {
  state.platform.SetColours(kLightRed, kBlack);
  state.platform.ConsoleWriteLine("");
}

Step FailureRecovery(RunState& state) {
  WriteRecoveryLineEnd(state);
  return ContinueAtStage(state);
}

Step ContinueAtStage(RunState& state) {
  switch (state.ErrorStage) {
    case kStageUsage:
      ShowUsage(state);
      // Cleans up here and passes on the End it returns, while the fatal stages return
      // Step::FinalCleanUp and leave that work to whoever performs the step.
      return FinalCleanUp(state);
    case kStageArchive:
      // Found may still hold a value from before the failure; zero keeps the next step from acting
      // on it.
      state.Found = 0;
      return Step::ActOnVerdict;
    case kStageDescription:
      state.Found = 0;
      return Step::CollectDescription;
    case kStageIndex:
      return Step::SeedIndex;
    default:
      break;
  }
  // A stage without a message gets nullptr and still goes to the clean-up, only silently.
  if (const char* message = FatalStageMessage(state.ErrorStage)) {
    state.platform.ConsoleWriteLine(message);
  }
  return Step::FinalCleanUp;
}

}  // namespace quillar
