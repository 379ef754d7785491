#include "scan/listing_capture.h"

namespace quillar {

Step CaptureListing(RunState& state) {
  state.ErrorStage = 2;
  // DIRSWITCH goes in as read, even when empty (a bare slash then stands before the ">").
  state.platform.RunCommand("DIR " + state.ScanPath + " /" + state.config.DIRSWITCH +
                            " > !!!!!!!!.TMP");
  return Step::PrepareIndex;
}

Step OpenListing(RunState& state) {
  state.ErrorStage = 4;
  state.platform.ConsoleWriteLine("");
  state.platform.OpenRead(kListingChannel, "!!!!!!!!.TMP");
  return Step::ReadListingLine;
}

}  // namespace quillar
