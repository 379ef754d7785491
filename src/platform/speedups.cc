#include "platform/speedups.h"

#include <sys/resource.h>

#include <algorithm>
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

// What the run needs beside the workers: its channels, a batch file and its redirections,
// the pipes of a host program, the directories the flusher waits for; and its own memory
// with a large FILE.IDX held.
constexpr std::uint64_t kRunDescriptors = 64;
constexpr std::uint64_t kRunBytes = std::uint64_t{512} << 20;
// What one worker may hold at once: an archive open (twice while libzip reads a large one)
// and a host archiver's pipe; its stack, its allocator's own arena and its share of what
// is read ahead.
constexpr std::uint64_t kWorkerDescriptors = 4;
constexpr std::uint64_t kWorkerBytes = std::uint64_t{128} << 20;

}  // namespace

Speedups SpeedupsFor(const Settings& settings) {
  Speedups speedups;
  speedups.enabled = !settings.plain;
  // The flushes of a group run beside the run and hold descriptors of their own.
  const std::optional<std::uint64_t> descriptors = SoftLimit(RLIMIT_NOFILE);
  speedups.group_index_records = speedups.enabled && settings.comspec.empty() &&
                                 (!descriptors || *descriptors >= kRunDescriptors);
  return speedups;
}

unsigned LookaheadWorkersWithinLimits() {
  std::uint64_t workers = ~std::uint64_t{0};
  auto fit = [&](std::optional<std::uint64_t> limit, std::uint64_t own, std::uint64_t each) {
    if (limit) workers = std::min(workers, *limit > own ? (*limit - own) / each : 0);
  };
  fit(SoftLimit(RLIMIT_NOFILE), kRunDescriptors, kWorkerDescriptors);
  fit(SoftLimit(RLIMIT_AS), kRunBytes, kWorkerBytes);
  fit(SoftLimit(RLIMIT_DATA), kRunBytes, kWorkerBytes);
  return static_cast<unsigned>(std::min<std::uint64_t>(workers, 1024));
}

}  // namespace quillar
