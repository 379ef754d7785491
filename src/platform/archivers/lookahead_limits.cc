#include "platform/archivers/lookahead_limits.h"

#include <sys/resource.h>

#include <algorithm>
#include <thread>

namespace quillar {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBudget = 48 * kMiB;
// What a worker needs of the budget to be worth its thread: an archive of a few MB read
// (its members are checked where they lie, through a small buffer of the worker's own).
// More workers than the budget feeds wait for room and leave none for the others.
constexpr std::size_t kWorkerBytes = 3 * kMiB;
// Descriptors the run keeps for itself (its channels, the directories it walks, the pipes
// of the programs it starts); a worker holds one at a time, and no more than half of the
// rest go to workers.
constexpr std::uint64_t kOwnDescriptors = 32;
// The address space a worker thread takes whether it uses it or not: its stack and the
// allocator's arena for it.
constexpr std::uint64_t kWorkerAddressSpace = 80 * kMiB;

}  // namespace

LookaheadLimits LookaheadLimitsFor(unsigned cores, std::uint64_t open_files,
                                   std::uint64_t address_space) {
  LookaheadLimits limits;
  std::uint64_t workers = cores > 1 ? cores - 1 : 0;
  std::uint64_t budget = kBudget;
  if (open_files != 0) {
    workers = std::min(workers, open_files > kOwnDescriptors ? (open_files - kOwnDescriptors) / 2
                                                             : std::uint64_t{0});
  }
  if (address_space != 0) {
    // A quarter of the space for the workers' threads, a sixteenth for what they hold.
    workers = std::min(workers, address_space / 4 / kWorkerAddressSpace);
    budget = std::min<std::uint64_t>(budget, address_space / 16);
  }
  workers = std::min<std::uint64_t>(workers, budget / kWorkerBytes);
  if (workers == 0) return limits;
  limits.workers = static_cast<unsigned>(workers);
  limits.budget_bytes = static_cast<std::size_t>(budget);
  return limits;
}

LookaheadLimits LookaheadLimitsOfThisProcess() {
  auto limit_of = [](int resource) -> std::uint64_t {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    // A limit of nothing at all is still a limit.
    return std::max<std::uint64_t>(limit.rlim_cur, 1);
  };
  std::uint64_t space = limit_of(RLIMIT_AS);
  if (const std::uint64_t data = limit_of(RLIMIT_DATA); data != 0) {
    space = space == 0 ? data : std::min(space, data);
  }
  return LookaheadLimitsFor(std::thread::hardware_concurrency(), limit_of(RLIMIT_NOFILE), space);
}

}  // namespace quillar
