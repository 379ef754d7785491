#include "archive/integrity.h"

#include <string>
#include <string_view>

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
  if (state.config.COPYMODE != "Y") {
    p.WriteLine(kArchiveChannel,
                "IF ERRORLEVEL==1 MOVE " + path + " " + state.config.BADDIR + " > nul");
  }
  p.CloseChannel(kArchiveChannel);
  p.RunCommand(kTestBatch);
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
    p.RunCommand("MOVE " + state.entry.FullPath + " " + state.config.BADDIR + " < nul");
  }
  return Step::CopyArchive;
}

}  // namespace quillar
