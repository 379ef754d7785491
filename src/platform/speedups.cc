#include "platform/speedups.h"

namespace quillar {
namespace {

Speedups current;

}  // namespace

Speedups SpeedupsFor(const Settings& settings) {
  Speedups speedups;
  speedups.enabled = !settings.plain;
  speedups.group_index_records = speedups.enabled && settings.comspec.empty();
  return speedups;
}

void SetSpeedups(Speedups speedups) { current = speedups; }

const Speedups& CurrentSpeedups() { return current; }

}  // namespace quillar
