#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillar {

/// Where a member's packed bytes come from. Read gives at most `most` bytes and 0 once the
/// member's packed bytes (or the file) are used up.
class ArjInput {
 public:
  virtual ~ArjInput() = default;
  virtual std::size_t Read(unsigned char* into, std::size_t most) = 0;
};

/// How the decoding of one member ended.
enum class ArjDecodeStatus {
  kOk,         ///< exactly the stated number of bytes came out
  kBadData,    ///< the packed bytes cannot be decoded (a broken code table, a far reference)
  kOutOfTime,  ///< the deadline passed first
  kStopped,    ///< the sink asked to stop
};

/// The packed methods: 1 to 3 (LZ77 with static Huffman code blocks) and 4 (the fast one).
bool ArjMethodIsPacked(int method);

/// Decodes a member packed with method 1, 2, 3 or 4 and hands the bytes to `sink` in chunks of
/// at most 32 KiB, never more than `original_size` bytes in all. Past the end of its input the
/// decoder reads zero bits, as arj does. Memory is fixed, whatever the sizes claim. `sink`
/// returns false to stop the decoding. A method that is not packed gives kBadData.
ArjDecodeStatus DecodeArjData(int method, ArjInput& input, std::uint64_t original_size,
                              const std::function<bool(std::string_view)>& sink,
                              std::optional<std::chrono::steady_clock::time_point> deadline = {});

/// The same over bytes in memory, keeping at most `most_output` bytes of the output in `out`
/// (the decoding goes on to the end to reach its status). For tests and fuzzing.
ArjDecodeStatus DecodeArjBytes(int method, std::string_view packed, std::uint64_t original_size,
                               std::string& out, std::size_t most_output);

}  // namespace quillar
