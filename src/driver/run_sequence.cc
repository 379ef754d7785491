/*
 * Holds the opening and closing steps of a run and the head of its loop over the listing.
 * OpenFileList leads on to the listing, LoopHead hands over one line per pass until the listing
 * ends, and FinalCleanUp then ends the run.
 */
#include "driver/run_sequence.h"

#include "scan/duplicate_index.h"

namespace quillar {

void ShowBanner(RunState& state) {
  Platform& p = state.platform;
  p.ConsoleWriteLine("");
  p.SetColours(15, 0);
  p.ConsoleWriteLine("QUILLAR Version 1.13");
  p.SetColours(7, 0);
  p.ConsoleWriteLine(
      "Keeps the description listing FILE.LST of a directory of ZIP and ARJ archives");
  p.SetColours(8, 0);
  p.ConsoleWriteLine("Free software under the MIT licence");
  p.ConsoleWriteLine("");
}

void ShowUsage(RunState& state) {
  Platform& p = state.platform;
  p.SetColours(15, 0);
  p.ConsoleWriteLine("    Usage: QUILLAR <path>");
  p.ConsoleWriteLine("");
  p.ConsoleWriteLine("    <path>    = Path of zips to scan     == ie> E:\\ZIPS ==");
  p.ConsoleWriteLine("");
}

Step OpenFileList(RunState& state) {
  Platform& p = state.platform;
  // Set before the open, so that a failure there is recovered as stage 3 and not as the stage
  // before it.
  state.ErrorStage = 3;
  p.SetColours(11, 0);
  p.ConsoleWriteLine("Creating/appending to FILE.LST");
  p.OpenAppend(kListChannel, "FILE.LST");
  return Step::OpenListing;
}

Step LoopHead(RunState& state) {
  Platform& p = state.platform;
  // Tested before reading, so an empty listing goes straight to the clean-up.
  if (p.AtEndOfFile(kListingChannel)) {
    p.CloseChannel(kListingChannel);
    return Step::FinalCleanUp;
  }
  state.listing_line = p.ReadLine(kListingChannel);
  // Cleared for each line; otherwise a record written for the previous archive would count for
  // this one.
  state.record_written = false;
  return Step::ParseListingLine;
}

Step FinalCleanUp(RunState& state) {
  Platform& p = state.platform;
  // Comes before the loop below closes the index channel, number 4.
  WriteIndexGroup(state);
  p.RunCommand("If Exist !!!!!!!!.TMP Del !!!!!!!!.TMP > nul");
  p.RunCommand("If Exist @@@@@@@@.BAT Del @@@@@@@@.BAT > nul:");
  // Covers the whole range from kConfigChannel to kRewriteChannel. After a full listing LoopHead
  // has already closed channel 2, so it is closed here a second time.
  for (int channel = 1; channel <= 5; ++channel) p.CloseChannel(channel);
  return Step::End;
}

}  // namespace quillar
