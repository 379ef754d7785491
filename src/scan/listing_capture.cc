#include "scan/listing_capture.h"

namespace quillar {

Step CaptureListing(RunState& state) {
  state.ErrorStage = kStageCaptureListing;
  // DIRSWITCH goes in as read, even when empty (a bare slash then stands before the ">").
  state.platform.RunCommand("DIR " + state.ScanPath + " /" + state.config.DIRSWITCH + " > " +
                            std::string(kListingFile));
  return Step::PrepareIndex;
}

Step OpenListing(RunState& state) {
  state.ErrorStage = kStageArchive;
  state.platform.ConsoleWriteLine("");
  state.platform.OpenRead(kListingChannel, kListingFile);
  return Step::ReadListingLine;
}

}  // namespace quillar
