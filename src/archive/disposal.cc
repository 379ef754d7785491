#include "archive/disposal.h"

namespace quillar {

Step HandleMissingDescription(RunState& state) {
  Platform& p = state.platform;
  state.RecordInIndex = 1;
  // An archive already listed in FILE.LST is never moved away afterwards.
  if (state.config.NODESC == "Y" && state.Found == 0 && state.config.COPYMODE != "Y" &&
      !state.record_written) {
    p.SetColours(kLightBlue, kBlack);
    p.ConsoleWrite("NO DESC! ");
    p.SetColours(kLightGrey, kBlack);
    p.ConsoleWriteLine("Moved..");
    p.RunCommand("MOVE " + state.entry.FullPath + " " + state.config.NODESCDIR + " > nul");
    state.RecordInIndex = 0;
  }
  return Step::WritePlaceholderRecord;
}

Step FinishArchive(RunState& state) {
  Platform& p = state.platform;
  const bool copy =
      state.finish_from == FinishFrom::Handled || state.finish_from == FinishFrom::PassedOver;
  if (state.config.COPYMODE == "Y" && copy) {
    p.RunCommand("COPY " + state.entry.FullPath + " " + state.config.COPYDIR + " < nul");
  }
  const std::string description(kDescriptionFile);
  p.RunCommand("If Exist " + description + " Del " + description + " > nul");
  return Step::ReadListingLine;
}

}  // namespace quillar
