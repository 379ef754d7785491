#include "listing/description_reader.h"

namespace quillar {
// Placeholder until the description reader lands.
Step ReadDescription(RunState&) { return Step::DescriptionStep; }
Step DescriptionStep(RunState&) { return Step::NoDescriptionDecision; }
void RewriteDescription(RunState&) {}
}  // namespace quillar
