#include "archive/disposal.h"

namespace quillar {

Step ExtractDescription(RunState& state) {
  Platform& p = state.platform;
  const std::string& path = state.entry.FullPath;
  if (state.entry.Extension == "ZIP") {
    p.SetColours(15, 0);
    p.ConsoleWrite("Extracting FILE_ID.DIZ... ");
    // QUIL.DAT answers whatever the extractor asks.
    p.RunCommand("PKUNZIP " + path + " FILE_ID.DIZ > nul < QUIL.DAT");
    p.SetColours(14, 0);
    p.ConsoleWriteLine("[ok]");
  } else if (state.entry.Extension == "ARJ") {
    p.SetColours(15, 0);
    p.ConsoleWrite("Extracting FILE_ID.DIZ... ");
    p.RunCommand("ARJ x " + path + " FILE_ID.DIZ > nul");
    // No line end after an ARJ extraction: the echo goes on beside "[ok]" when it fits.
    p.SetColours(14, 0);
    p.ConsoleWrite("[ok]");
  }
  return Step::ReadDescription;
}

Step HandleMissingDescription(RunState& state) {
  Platform& p = state.platform;
  state.RecordInIndex = 1;
  // An archive already listed in FILE.LST is never moved away afterwards.
  if (state.config.NODESC == "Y" && state.Found == 0 && state.config.COPYMODE != "Y" &&
      !state.record_written) {
    p.SetColours(9, 0);
    p.ConsoleWrite("NO DESC! ");
    p.SetColours(7, 0);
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
  p.RunCommand("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul");
  return Step::ReadListingLine;
}

}  // namespace quillar
