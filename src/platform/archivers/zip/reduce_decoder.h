#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillar {

/// How decoding a Reduce stream ended.
enum class ReduceStatus {
  kOk,         ///< exactly `size` bytes were produced
  kTruncated,  ///< the stream ended before `size` bytes were produced
  kCorrupt,    ///< the stream holds a code that cannot occur (a follower index out of range)
  kTooLarge,   ///< `size` is beyond the caller's limit; nothing was decoded
  kBadMethod,  ///< not a Reduce method (2 to 5)
};

struct ReduceResult {
  ReduceStatus status = ReduceStatus::kCorrupt;
  std::string data;  ///< the output (complete only with kOk)
};

/// Decodes a ZIP member stored with Reduce (methods 2 to 5: compression factors 1 to 4):
/// follower sets, then the probabilistic byte stream expanded by the DLE length/distance
/// scheme. Produces `size` bytes (the member's uncompressed size). Every read is bounds-checked
/// and the output never grows beyond `size`, which must not exceed `limit`.
ReduceResult DecodeReduce(std::string_view compressed, int method, std::uint64_t size,
                          std::uint64_t limit);

}  // namespace quillar
