// The ARJ decoder: byte 0 picks the method, bytes 1 and 2 the stated size, the rest is the
// packed data. The output never grows past the stated size and an OK result is exactly that
// size; the data read in small pieces decodes to the same bytes and status as read at once.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/archivers/arj/arj_decoder.h"

using namespace quillar;

namespace {

// Hands the packed bytes over a few at a time.
class PieceInput : public ArjInput {
 public:
  PieceInput(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::size_t Read(unsigned char* into, std::size_t most) override {
    const std::size_t n = std::min({most, piece_, bytes_.size()});
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // Mostly a packed method; now and then one that is not.
  const int method = data[0] < 0xf0 ? 1 + (data[0] & 3) : data[0] - 0xf0;
  const std::uint64_t stated = data[1] | (static_cast<std::uint64_t>(data[2]) << 8);
  const std::string_view packed(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::string out;
  const ArjDecodeStatus status = DecodeArjBytes(method, packed, stated, out, stated);
  FUZZ_CHECK(out.size() <= stated);
  if (!ArjMethodIsPacked(method)) {
    FUZZ_CHECK(status == ArjDecodeStatus::kBadData);
    return 0;
  }
  FUZZ_CHECK(status == ArjDecodeStatus::kOk || status == ArjDecodeStatus::kBadData);
  if (status == ArjDecodeStatus::kOk) FUZZ_CHECK(out.size() == stated);

  PieceInput pieces(packed, 1 + data[0] % 7);
  std::string streamed;
  const ArjDecodeStatus streamed_status =
      DecodeArjData(method, pieces, stated, [&](std::string_view chunk) {
        FUZZ_CHECK(chunk.size() <= 32 * 1024);
        streamed.append(chunk);
        return true;
      });
  FUZZ_CHECK(streamed_status == status);
  if (status == ArjDecodeStatus::kOk) FUZZ_CHECK(streamed == out);
  return 0;
}
