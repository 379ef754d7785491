#include "platform/archivers/arj/arj_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace quillar {
namespace {

// Methods 1 to 3: a 26,624-byte window, matches of 3 to 256 bytes, code blocks of three
// canonical Huffman tables (literals and lengths, positions, and the table that codes the
// literal table's lengths).
constexpr std::uint32_t kWindowLimit = 26624;
constexpr int kThreshold = 3;
constexpr int kLiteralCodes = 256 + 256 + 2 - kThreshold;  // 510
constexpr int kPositionCodes = 17;
constexpr int kLengthCodes = 19;
constexpr int kLiteralCountBits = 9;
constexpr int kPositionCountBits = 5;
constexpr int kLengthCountBits = 5;
constexpr int kMaxCodeLength = 16;

// The output window: a power of two above both methods' reach, so positions wrap by a mask.
constexpr std::size_t kWindowSize = 32768;
constexpr std::size_t kWindowMask = kWindowSize - 1;

// Bits most significant first, from an input that gives zero bits once it is used up.
class BitReader {
 public:
  explicit BitReader(ArjInput& input) : input_(input) { Refill(); }

  // The next `count` bits (at most 32) without taking them.
  std::uint32_t Peek(int count) const {
    return count == 0 ? 0 : static_cast<std::uint32_t>(bits_ >> (64 - count));
  }
  void Skip(int count) {
    bits_ <<= count;
    held_ -= count;
    if (held_ < 32) Refill();
  }
  std::uint32_t Get(int count) {
    std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }

 private:
  void Refill() {
    while (held_ <= 56) {
      bits_ |= static_cast<std::uint64_t>(NextByte()) << (56 - held_);
      held_ += 8;
    }
  }
  unsigned char NextByte() {
    if (at_ == end_) {
      if (drained_) return 0;
      end_ = input_.Read(buffer_.data(), buffer_.size());
      at_ = 0;
      if (end_ == 0) {
        drained_ = true;
        return 0;
      }
    }
    return buffer_[at_++];
  }

  ArjInput& input_;
  std::array<unsigned char, 16384> buffer_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool drained_ = false;
  std::uint64_t bits_ = 0;  // held_ valid bits, from the top
  int held_ = 0;
};

// A canonical Huffman code: codes of one length are consecutive and follow the symbol order,
// shorter codes come first. Short codes are looked up in one step, longer ones walked.
class HuffmanCode {
 public:
  // Only one symbol, coded in no bits at all.
  void SetSingle(int symbol) { single_ = symbol; }

  // False when the lengths do not make a complete prefix code.
  bool Build(const std::uint8_t* lengths, int symbols) {
    single_ = -1;
    std::array<int, kMaxCodeLength + 1> count{};
    for (int i = 0; i < symbols; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      left = (left << 1) - count[length];
      if (left < 0) return false;
    }
    if (left != 0) return false;
    std::array<int, kMaxCodeLength + 2> offset{};
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      offset[length + 1] = offset[length] + count[length];
      count_[length] = static_cast<std::uint16_t>(count[length]);
    }
    fast_.fill(0);
    std::uint32_t code = 0;
    std::array<std::uint32_t, kMaxCodeLength + 1> next{};
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      next[length] = code;
      code = (code + count[length]) << 1;
    }
    for (int symbol = 0; symbol < symbols; ++symbol) {
      int length = lengths[symbol];
      if (length == 0) continue;
      symbols_[offset[length]++] = static_cast<std::uint16_t>(symbol);
      std::uint32_t value = next[length]++;
      if (length > kFastBits) continue;
      std::uint32_t first = value << (kFastBits - length);
      std::uint32_t fill = 1u << (kFastBits - length);
      for (std::uint32_t i = 0; i < fill; ++i) {
        fast_[first + i] = static_cast<std::uint16_t>(symbol << 5 | length);
      }
    }
    return true;
  }

  int Decode(BitReader& bits) const {
    if (single_ >= 0) return single_;
    std::uint32_t window = bits.Peek(kMaxCodeLength);
    std::uint16_t entry = fast_[window >> (kMaxCodeLength - kFastBits)];
    if (entry != 0) {
      bits.Skip(entry & 31);
      return entry >> 5;
    }
    // A code longer than the table: walk the lengths, as codes of each length are consecutive.
    std::uint32_t code = 0;
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      code |= (window >> (kMaxCodeLength - length)) & 1;
      if (code - first < count_[length]) {
        bits.Skip(length);
        return symbols_[index + code - first];
      }
      index += count_[length];
      first = (first + count_[length]) << 1;
      code <<= 1;
    }
    return -1;  // not reached: the code is complete
  }

 private:
  static constexpr int kFastBits = 10;
  int single_ = -1;
  std::array<std::uint16_t, 1 << kFastBits> fast_{};  // symbol << 5 | length; 0: walk
  std::array<std::uint16_t, kMaxCodeLength + 1> count_{};
  std::array<std::uint16_t, kLiteralCodes> symbols_{};
};

// Collects the output in the window and hands it on as it fills.
class Output {
 public:
  Output(std::uint64_t limit, const std::function<bool(std::string_view)>& sink,
         std::optional<std::chrono::steady_clock::time_point> deadline)
      : limit_(limit), sink_(sink), deadline_(deadline), window_(kWindowSize, '\0') {}

  std::uint64_t left() const { return limit_ - written_; }
  ArjDecodeStatus status() const { return status_; }
  bool ok() const { return status_ == ArjDecodeStatus::kOk; }

  void Literal(unsigned char byte) {
    window_[at_ & kWindowMask] = static_cast<char>(byte);
    ++written_;
    if ((++at_ & kWindowMask) == 0) Flush();
  }
  // Bytes from `distance` back: what lies before the first byte reads as zeros.
  void Copy(std::uint32_t distance, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) {
      window_[at_ & kWindowMask] = window_[(at_ - distance) & kWindowMask];
      ++written_;
      if ((++at_ & kWindowMask) == 0) Flush();
    }
  }
  void Finish() {
    if (ok() && (at_ & kWindowMask) != 0) Flush();
  }
  void Fail(ArjDecodeStatus status) { status_ = status; }

 private:
  void Flush() {
    std::size_t size = (at_ & kWindowMask) == 0 ? kWindowSize : (at_ & kWindowMask);
    if (!sink_(std::string_view(window_.data(), size))) status_ = ArjDecodeStatus::kStopped;
    if (deadline_ && std::chrono::steady_clock::now() > *deadline_) {
      status_ = ArjDecodeStatus::kOutOfTime;
    }
  }

  std::uint64_t limit_;
  const std::function<bool(std::string_view)>& sink_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::string window_;
  std::uint64_t at_ = 0;  // window position of the next byte, unwrapped
  std::uint64_t written_ = 0;
  ArjDecodeStatus status_ = ArjDecodeStatus::kOk;
};

// The lengths of a small table: three bits each, 7 extended by a run of ones; after
// `zeros_after` lengths a two-bit count of zero lengths.
bool ReadSmallTable(BitReader& bits, int symbols, int count_bits, int zeros_after,
                    HuffmanCode& code) {
  int count = static_cast<int>(bits.Get(count_bits));
  if (count == 0) {
    int symbol = static_cast<int>(bits.Get(count_bits));
    if (symbol >= symbols) return false;
    code.SetSingle(symbol);
    return true;
  }
  if (count > symbols) return false;
  std::array<std::uint8_t, kLengthCodes> lengths{};
  int i = 0;
  while (i < count) {
    std::uint32_t window = bits.Peek(16);
    int length = static_cast<int>(window >> 13);
    if (length == 7) {
      for (std::uint32_t mask = 1u << 12; (window & mask) != 0; mask >>= 1) ++length;
    }
    bits.Skip(length < 7 ? 3 : length - 3);
    if (length > kMaxCodeLength) return false;
    lengths[i++] = static_cast<std::uint8_t>(length);
    if (i == zeros_after) {
      for (int zeros = static_cast<int>(bits.Get(2)); zeros > 0; --zeros) {
        if (i >= symbols) return false;
        lengths[i++] = 0;
      }
    }
  }
  return code.Build(lengths.data(), symbols);
}

// The literal and length table's lengths, coded with the length table.
bool ReadLiteralTable(BitReader& bits, const HuffmanCode& length_code, HuffmanCode& code) {
  int count = static_cast<int>(bits.Get(kLiteralCountBits));
  if (count == 0) {
    int symbol = static_cast<int>(bits.Get(kLiteralCountBits));
    if (symbol >= kLiteralCodes) return false;
    code.SetSingle(symbol);
    return true;
  }
  if (count > kLiteralCodes) return false;
  std::array<std::uint8_t, kLiteralCodes> lengths{};
  int i = 0;
  while (i < count) {
    int value = length_code.Decode(bits);
    if (value > 2) {
      lengths[i++] = static_cast<std::uint8_t>(value - 2);
      continue;
    }
    int zeros = value == 0   ? 1
                : value == 1 ? static_cast<int>(bits.Get(4)) + 3
                             : static_cast<int>(bits.Get(kLiteralCountBits)) + 20;
    if (i + zeros > kLiteralCodes) return false;
    i += zeros;  // the lengths are zero already
  }
  return code.Build(lengths.data(), kLiteralCodes);
}

struct Tables {
  HuffmanCode lengths;
  HuffmanCode literals;
  HuffmanCode positions;
};

void DecodeHuffmanMethod(BitReader& bits, Output& out) {
  auto tables = std::make_unique<Tables>();
  std::uint16_t block_left = 0;  // sixteen bits: a count of 0 means 65,536 codes
  while (out.ok() && out.left() > 0) {
    if (block_left == 0) {
      block_left = static_cast<std::uint16_t>(bits.Get(16));
      if (!ReadSmallTable(bits, kLengthCodes, kLengthCountBits, 3, tables->lengths) ||
          !ReadLiteralTable(bits, tables->lengths, tables->literals) ||
          !ReadSmallTable(bits, kPositionCodes, kPositionCountBits, -1, tables->positions)) {
        out.Fail(ArjDecodeStatus::kBadData);
        return;
      }
    }
    --block_left;
    int symbol = tables->literals.Decode(bits);
    if (symbol < 256) {
      out.Literal(static_cast<unsigned char>(symbol));
      continue;
    }
    std::uint32_t length = static_cast<std::uint32_t>(symbol - (256 - kThreshold));
    std::uint32_t position = static_cast<std::uint32_t>(tables->positions.Decode(bits));
    if (position > 1) position = (1u << (position - 1)) + bits.Get(static_cast<int>(position) - 1);
    if (length > out.left() || position + 1 > kWindowLimit) {
      out.Fail(ArjDecodeStatus::kBadData);
      return;
    }
    out.Copy(position + 1, length);
  }
}

// The fast method's numbers: a run of up to `most` one bits picks the width, then that many
// bits follow; every width adds the values of the narrower ones.
std::uint32_t FastNumber(BitReader& bits, int first_width, int last_width) {
  std::uint32_t base = 0;
  int width = first_width;
  for (; width < last_width; ++width) {
    if (bits.Get(1) == 0) break;
    base += 1u << width;
  }
  return base + bits.Get(width);
}

void DecodeFastMethod(BitReader& bits, Output& out) {
  while (out.ok() && out.left() > 0) {
    std::uint32_t length = FastNumber(bits, 0, 7);
    if (length == 0) {
      out.Literal(static_cast<unsigned char>(bits.Get(8)));
      continue;
    }
    length += kThreshold - 1;
    std::uint32_t position = FastNumber(bits, 9, 13);
    if (length > out.left()) {
      out.Fail(ArjDecodeStatus::kBadData);
      return;
    }
    out.Copy(position + 1, length);
  }
}

class MemoryInput : public ArjInput {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(unsigned char* into, std::size_t most) override {
    std::size_t count = std::min(most, bytes_.size());
    std::memcpy(into, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
};

}  // namespace

bool ArjMethodIsPacked(int method) { return method >= 1 && method <= 4; }

ArjDecodeStatus DecodeArjData(int method, ArjInput& input, std::uint64_t original_size,
                              const std::function<bool(std::string_view)>& sink,
                              std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!ArjMethodIsPacked(method)) return ArjDecodeStatus::kBadData;
  if (original_size == 0) return ArjDecodeStatus::kOk;
  BitReader bits(input);
  Output out(original_size, sink, deadline);
  if (method == 4) {
    DecodeFastMethod(bits, out);
  } else {
    DecodeHuffmanMethod(bits, out);
  }
  out.Finish();
  return out.status();
}

ArjDecodeStatus DecodeArjBytes(int method, std::string_view packed, std::uint64_t original_size,
                               std::string& out, std::size_t most_output) {
  MemoryInput input(packed);
  out.clear();
  return DecodeArjData(method, input, original_size, [&](std::string_view chunk) {
    out.append(chunk.substr(0, std::min(chunk.size(), most_output - out.size())));
    return true;
  });
}

}  // namespace quillar
