#include "archive/disposal.h"

#include <optional>
#include <string>
#include <vector>

namespace quillar {

namespace {

// Where COPY puts the archive: into COPYDIR under its own name.
std::string CopyPath(const RunState& state) {
  const std::string& dir = state.config.COPYDIR;
  const bool separated =
      !dir.empty() && (dir.back() == '\\' || dir.back() == '/' || dir.back() == ':');
  return dir + (separated ? "" : "\\") + state.entry.Name;
}

}  // namespace

std::string NotRecordedNote(const RunState& state) {
  if (state.config.DUPCHECK != "Y" || state.RecordInIndex != 1) return "";
  return "; " + state.entry.Name + " is not recorded in FILE.IDX";
}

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

Step NoDescriptionDecision(RunState& state) {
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

Step CopyArchive(RunState& state) {
  const bool copy =
      state.finish_from == FinishFrom::Handled || state.finish_from == FinishFrom::PassedOver;
  if (state.config.COPYMODE != "Y" || !copy) return Step::AppendToIndex;
  Platform& p = state.platform;
  const ArchiveEntry& entry = state.entry;
  const std::string line = "COPY " + entry.FullPath + " " + state.config.COPYDIR + " < nul";
  // COPY's report reaches the console; what it says on standard error is the reason of a
  // copy that failed.
  const std::vector<std::string> errors = p.RunCommandTakingErrors(line);
  const std::optional<std::string> wrong = p.ConfirmCopy(entry.FullPath, CopyPath(state));
  if (!wrong) {
    for (const std::string& error : errors) p.ReportProblem(error);
    return Step::AppendToIndex;
  }
  std::string reason;
  for (const std::string& error : errors) reason += error + "; ";
  ReportProblem(state, line + ": " + reason + *wrong + NotRecordedNote(state));
  return Step::FinishArchive;
}

Step FinishArchive(RunState& state) {
  state.platform.RunCommand("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul");
  return Step::LoopHead;
}

}  // namespace quillar
