/*
 * Console texts and three steps of a run. Each step works through the platform in the shared run
 * state and returns the step to perform next, so data passes between steps in the state and
 * control by return value. The listing is read one line per visit until its end leads to the
 * clean-up.
 */
#include "driver/run_sequence.h"

#include "scan/duplicate_index.h"

namespace quillar {

void ShowBanner(RunState& state) {
  Platform& p = state.platform;
  p.ConsoleWriteLine("");
  p.SetColours(kWhite, kBlack);
  p.ConsoleWriteLine("QUILLAR Version 1.13");
  p.SetColours(kLightGrey, kBlack);
  p.ConsoleWriteLine(
      "Keeps the description listing FILE.LST of a directory of ZIP and ARJ archives");
  p.SetColours(kDarkGrey, kBlack);
  p.ConsoleWriteLine("Free software under the MIT licence");
  p.ConsoleWriteLine("");
}

void ShowUsage(RunState& state) {
  Platform& p = state.platform;
  p.SetColours(kWhite, kBlack);
  p.ConsoleWriteLine("    Usage: QUILLAR <path>");
  p.ConsoleWriteLine("");
  p.ConsoleWriteLine("    <path>    = Path of zips to scan     == ie> E:\\ZIPS ==");
  p.ConsoleWriteLine("");
}

Step OpenFileList(RunState& state) {
  Platform& p = state.platform;
  // Set before the open, so that a failure there finds this stage already recorded.
  state.ErrorStage = kStageFileList;
  p.SetColours(kLightCyan, kBlack);
  p.ConsoleWriteLine("Creating/appending to FILE.LST");
  p.OpenAppend(kListChannel, kFileList);
  return Step::OpenListing;
}

Step ReadListingLine(RunState& state) {
  Platform& p = state.platform;
  if (p.AtEndOfFile(kListingChannel)) {
    // Closed here because FinalCleanUp deletes its files before its own loop closes the channels.
    p.CloseChannel(kListingChannel);
    return Step::FinalCleanUp;
  }
  state.listing_line = p.ReadLine(kListingChannel);
  // Clears what the previous line left, so that the next archive does not start out marked as
  // written.
  state.record_written = false;
  state.record_identity.reset();
  state.intent_sequence = 0;
  return Step::ParseListingLine;
}

Step FinalCleanUp(RunState& state) {
  Platform& p = state.platform;
  WriteIndexGroup(state);
  const std::string listing(kListingFile);
  const std::string batch(kTestBatch);
  // "If Exist" keeps DEL from running for a file that is not there.
  p.RunCommand("If Exist " + listing + " Del " + listing + " > nul");
  p.RunCommand("If Exist " + batch + " Del " + batch + " > nul:");
  for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) p.CloseChannel(channel);
  return Step::End;
}

}  // namespace quillar
