#include "archive/disposal.h"

#include <optional>
#include <string>
#include <vector>

#include "archive/extract_description.h"

namespace quillar {

namespace {

// Where COPY puts the archive: into COPYDIR under its own name.
std::string CopyPath(const RunState& state) {
  return CopyDestination(state.config.COPYDIR, state.entry.Name);
}

}  // namespace

void MoveArchiveAway(RunState& state, const std::string& line) {
  CheckArchiveLeft(state, line, state.platform.RunCommandTakingErrors(line));
}

void CheckArchiveLeft(RunState& state, const std::string& line,
                      const std::vector<std::string>& errors) {
  Platform& p = state.platform;
  // The archive's place tells, whatever interpreter ran the line: MOVE answers "File not
  // found" on its standard output when the test batch has moved the archive already.
  if (!p.Identify(state.entry.FullPath)) {
    for (const std::string& error : errors) p.ReportProblem(error);
    return;
  }
  std::string reason;
  for (const std::string& error : errors) reason += (reason.empty() ? "" : "; ") + error;
  if (reason.empty()) reason = "nothing was moved";
  ReportProblem(state, line + ": " + reason + "; " + state.entry.Name + " stays where it is");
}

std::string NotRecordedNote(const RunState& state) {
  if (state.config.DUPCHECK != "Y" || state.RecordInIndex != 1) return "";
  return "; " + state.entry.Name + " is not recorded in " + std::string(kIndexFile);
}

Step HandleMissingDescription(RunState& state) {
  Platform& p = state.platform;
  state.RecordInIndex = 1;
  CheckAnswerFile(state);
  // An archive already listed in FILE.LST is never moved away afterwards.
  if (state.config.NODESC == "Y" && state.Found == 0 && state.config.COPYMODE != "Y" &&
      !state.record_written) {
    p.SetColours(kLightBlue, kBlack);
    p.ConsoleWrite("NO DESC! ");
    p.SetColours(kLightGrey, kBlack);
    p.ConsoleWriteLine("Moved..");
    MoveArchiveAway(state,
                    "MOVE " + state.entry.FullPath + " " + state.config.NODESCDIR + " > nul");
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
  DropIntent(state);
  return Step::FinishArchive;
}

Step FinishArchive(RunState& state) {
  const std::string description(kDescriptionFile);
  state.platform.RunCommand("If Exist " + description + " Del " + description + " > nul");
  return Step::ReadListingLine;
}

}  // namespace quillar
