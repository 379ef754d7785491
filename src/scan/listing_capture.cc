#include "scan/listing_capture.h"

namespace quillar {
// Placeholder until the listing lands.
Step CaptureListing(RunState&) { return Step::PrepareIndex; }
Step OpenListing(RunState&) { return Step::LoopHead; }
}  // namespace quillar
