#include "archive/integrity.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "archive/disposal.h"
#include "run/archive_formats.h"

namespace quillar {
namespace {

// Writes "@@@@@@@@.BAT" for one archiver and runs it. The interpreter moves a failed archive
// to BADDIR itself (unless in copy mode); the program learns of it only by the probe.
void RunTestBatch(RunState& state, std::string_view tester) {
  Platform& p = state.platform;
  const std::string& path = state.entry.FullPath;
  p.CloseChannel(kArchiveChannel);
  p.OpenWrite(kArchiveChannel, kTestBatch);
  p.WriteLine(kArchiveChannel, "@Echo OFF");
  p.WriteLine(kArchiveChannel, std::string(tester) + path + " > nul");
  const std::string move = "IF ERRORLEVEL==1 MOVE " + path + " " + state.config.BADDIR + " > nul";
  const bool moving = state.config.COPYMODE != "Y";
  if (moving) p.WriteLine(kArchiveChannel, move);
  p.CloseChannel(kArchiveChannel);
  const std::vector<std::string> errors = p.RunCommandTakingErrors(kTestBatch);
  // A line that names BADDIR or the archive, with the archive still in place, is the batch's
  // move refused (BADDIR missing, a file, a host path, not writable); the probe that follows
  // takes the archive as sound, as it always has. What a test that passed says is no move's.
  const auto names_the_move = [&state](const std::string& error) {
    return error.find(state.config.BADDIR) != std::string::npos ||
           error.find(state.entry.Name) != std::string::npos;
  };
  if (moving && std::any_of(errors.begin(), errors.end(), names_the_move)) {
    CheckArchiveLeft(state, std::string(kTestBatch) + ", " + move, errors);
  } else {
    for (const std::string& error : errors) p.ReportProblem(error);
  }
}

}  // namespace

Step TestArchive(RunState& state) {
  Platform& p = state.platform;
  state.finish_from = FinishFrom::Handled;
  p.SetColours(kWhite, kBlack);
  p.ConsoleWrite("Testing " + state.entry.FullPath + "... ");
  const bool test = state.config.TESTARC == "Y";
  if (test && state.entry.Extension == "ZIP") RunTestBatch(state, "PKUNZIP -t ");
  if (test && state.entry.Extension == "ARJ") RunTestBatch(state, "ARJ t ");
  if (const OtherFormat* format = EnabledFormat(state.formats, state.entry.Extension)) {
    if (test) RunTestBatch(state, format->test);
  }
  return Step::ProbeArchive;
}

Step ProbeArchive(RunState& state) {
  state.platform.CloseChannel(kArchiveChannel);
  state.ErrorStage = kStageArchive;
  state.Found = 1;
  // Left open: the extraction runs while the program still holds the archive.
  state.platform.OpenRead(kArchiveChannel, state.entry.FullPath);
  return Step::ActOnVerdict;
}

Step ActOnVerdict(RunState& state) {
  if (state.Found != 1) return Step::RejectArchive;
  state.platform.SetColours(kYellow, kBlack);
  state.platform.ConsoleWriteLine("[ok]");
  return Step::ExtractDescription;
}

Step RejectArchive(RunState& state) {
  Platform& p = state.platform;
  // A failed archive is never recorded in FILE.IDX, in copy mode neither: a later run must
  // not delete it as a duplicate. Cleared before the move, so that a move that cannot be
  // run leaves no stale 1 behind.
  state.RecordInIndex = 0;
  if (state.config.COPYMODE != "Y") {
    p.SetColours(kLightRed, kBlack);
    p.ConsoleWrite("BAD CRC! ");
    p.SetColours(kLightGrey, kBlack);
    p.ConsoleWriteLine("Moved..");
    // Usually the batch has moved it already; MOVE's own report then reaches the console.
    MoveArchiveAway(state, "MOVE " + state.entry.FullPath + " " + state.config.BADDIR + " < nul");
  }
  return Step::CopyArchive;
}

}  // namespace quillar
