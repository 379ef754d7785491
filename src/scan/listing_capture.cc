#include "scan/listing_capture.h"

namespace quillar {

Step CaptureListing(RunState& state) {
  state.ErrorStage = kStageCaptureListing;
  // The identities of the listed archives go into the program's own folder: made now,
  // together with the listing's file, not at the first group of records in mid-run.
  if (state.config.DUPCHECK == "Y") state.platform.PrepareOwnFolder();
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
