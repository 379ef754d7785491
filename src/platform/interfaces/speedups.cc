#include "platform/interfaces/speedups.h"

#include <sys/resource.h>

#include <cstdint>
#include <optional>

namespace quillar {
namespace {

// The soft limit of a resource; nothing when there is none.
std::optional<std::uint64_t> SoftLimit(int resource) {
  struct rlimit limit {};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// What the run needs beside the flushes of a group: its channels, a batch file and its
// redirections, the pipes of a host program, the directories the flusher waits for.
constexpr std::uint64_t kRunDescriptors = 64;

}  // namespace

Speedups SpeedupsFor(const Settings& settings) {
  Speedups speedups;
  speedups.enabled = !settings.plain;
  // The flushes of a group run beside the run and hold descriptors of their own.
  const std::optional<std::uint64_t> descriptors = SoftLimit(RLIMIT_NOFILE);
  speedups.group_index_records = speedups.enabled && settings.comspec.empty() &&
                                 (!descriptors || *descriptors >= kRunDescriptors);
  speedups.look_ahead = speedups.enabled;
  return speedups;
}

}  // namespace quillar
