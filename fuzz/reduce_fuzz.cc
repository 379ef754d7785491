// The Reduce decoder: byte 0 picks the method, bytes 1 and 2 the stated size, the rest is
// the compressed stream. The output never grows past the stated size, an OK result is
// exactly that size, and decoding to a shorter size gives the front of the same output.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/archivers/zip/reduce_decoder.h"

using quillar::DecodeReduce;
using quillar::ReduceResult;
using quillar::ReduceStatus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // Mostly a Reduce method; now and then one that is not.
  const int method = data[0] < 0xf0 ? 2 + (data[0] & 3) : data[0] - 0xf0;
  const std::uint64_t stated = data[1] | (static_cast<std::uint64_t>(data[2]) << 8);
  const std::uint64_t limit = 0xf000;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);

  const ReduceResult result = DecodeReduce(stream, method, stated, limit);
  FUZZ_CHECK(result.data.size() <= stated);
  if (method < 2 || method > 5) {
    FUZZ_CHECK(result.status == ReduceStatus::kBadMethod);
    return 0;
  }
  FUZZ_CHECK(result.status != ReduceStatus::kBadMethod);
  FUZZ_CHECK((result.status == ReduceStatus::kTooLarge) == (stated > limit));
  if (result.status == ReduceStatus::kTooLarge) FUZZ_CHECK(result.data.empty());
  if (result.status == ReduceStatus::kOk) {
    FUZZ_CHECK(result.data.size() == stated);
    const std::uint64_t shorter = stated / 2;
    const ReduceResult front = DecodeReduce(stream, method, shorter, limit);
    FUZZ_CHECK(front.status == ReduceStatus::kOk);
    FUZZ_CHECK(front.data == result.data.substr(0, shorter));
  }
  return 0;
}
