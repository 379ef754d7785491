/*
 * Derives the shortcut switches from the environment and separately keeps one process-wide set,
 * which holds the struct's defaults until SetSpeedups replaces it.
 */
#include "platform/speedups.h"

#include <cstdlib>
#include <string_view>

namespace quillar {
namespace {

Speedups current;

}  // namespace

Speedups SpeedupsFromEnvironment() {
  const char* plain = std::getenv("QUILLAR_PLAIN");
  Speedups speedups;
  // The comparison is textual, so "00" also turns the shortcuts off.
  speedups.enabled =
      plain == nullptr || std::string_view(plain).empty() || std::string_view(plain) == "0";
  const char* comspec = std::getenv("COMSPEC");
  speedups.group_index_records =
      speedups.enabled && (comspec == nullptr || std::string_view(comspec).empty());
  return speedups;
}

void SetSpeedups(Speedups speedups) { current = speedups; }

const Speedups& CurrentSpeedups() { return current; }

}  // namespace quillar
