#pragma once

#include <cstdint>
#include <optional>

#include "platform/interfaces/own_file_reading.h"

namespace quillar {

/// Offers the whole lines (each ended by a line feed) of the first `size` bytes of a host
/// file (`fd`, read with pread only) to `take` with their offsets, in batches, cut into
/// pieces read by up to `threads` threads (the calling one among them) at once; every thread
/// has ended when it returns. Returns the offset behind the last line feed, or nothing when
/// fewer than `size` bytes can be read (some lines may have been offered by then). What
/// `take` throws on a thread ends the scan, and the caller gets it. `piece_bytes` is for
/// tests of the pieces' edges.
std::optional<std::uint64_t> ScanPlacedLines(int fd, std::uint64_t size,
                                             const PlacedLineBatch& take, unsigned threads,
                                             std::size_t piece_bytes = std::size_t{256} << 10);

}  // namespace quillar
