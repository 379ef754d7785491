#pragma once

#include <cstddef>
#include <cstdint>

namespace quillar {

/// What the look-ahead may use: its worker threads and the bytes its work may hold at once
/// (archives read and waiting for their verdict to be taken, members inflated while they are
/// tested).
struct LookaheadLimits {
  unsigned workers = 0;
  std::size_t budget_bytes = 0;
};

/// The limits on `cores` cores for a process that may hold `open_files` descriptors and
/// `address_space` bytes (0: no limit): 48 MiB and one worker fewer than the cores, but no
/// more than the bytes feed (one per 3 MiB); fewer workers and bytes under low limits, none
/// at all under the lowest (every archive is then tested when asked).
LookaheadLimits LookaheadLimitsFor(unsigned cores, std::uint64_t open_files,
                                   std::uint64_t address_space);

/// The limits of this process: its cores, and its descriptor, address space and data limits.
LookaheadLimits LookaheadLimitsOfThisProcess();

}  // namespace quillar
