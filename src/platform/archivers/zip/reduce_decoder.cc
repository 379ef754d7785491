#include "platform/archivers/zip/reduce_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

namespace quillar {
namespace {

// Bits are taken from the low end of each byte first.
class BitReader {
 public:
  explicit BitReader(std::string_view data) : data_(data) {}

  /// The next `count` (at most 16) bits; false when the stream ends first.
  bool Read(int count, unsigned& value) {
    while (held_ < count) {
      if (position_ >= data_.size()) return false;
      buffer_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(data_[position_++]))
                 << held_;
      held_ += 8;
    }
    value = buffer_ & ((1u << count) - 1);
    buffer_ >>= count;
    held_ -= count;
    return true;
  }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
  std::uint32_t buffer_ = 0;
  int held_ = 0;
};

constexpr unsigned kDle = 144;

// Bits needed to index a follower set of N entries (N from 1 to 63).
int FollowerIndexBits(unsigned n) {
  int bits = 1;
  while ((1u << bits) < n) ++bits;
  return bits;
}

struct FollowerSets {
  std::array<std::array<unsigned char, 64>, 256> entries{};
  std::array<unsigned, 256> count{};
};

bool ReadFollowerSets(BitReader& bits, FollowerSets& sets) {
  for (int j = 255; j >= 0; --j) {
    unsigned n = 0;
    if (!bits.Read(6, n)) return false;
    sets.count[j] = n;
    for (unsigned i = 0; i < n; ++i) {
      unsigned value = 0;
      if (!bits.Read(8, value)) return false;
      sets.entries[j][i] = static_cast<unsigned char>(value);
    }
  }
  return true;
}

// The expander of the byte stream: literal bytes, DLE 0 for a DLE itself, DLE followed by a
// length/distance pair for a copy from what was already produced.
class Expander {
 public:
  Expander(int factor, std::uint64_t size, std::string& out)
      : length_mask_(0xFFu >> factor), distance_shift_(8 - factor), size_(size), out_(out) {}

  bool Done() const { return out_.size() >= size_; }

  void Take(unsigned c) {
    switch (state_) {
      case 0:
        if (c == kDle) {
          state_ = 1;
        } else {
          Emit(static_cast<char>(c));
        }
        break;
      case 1:
        if (c == 0) {
          Emit(static_cast<char>(kDle));
          state_ = 0;
        } else {
          v_ = c;
          length_ = c & length_mask_;
          state_ = length_ == length_mask_ ? 2 : 3;
        }
        break;
      case 2:
        length_ += c;
        state_ = 3;
        break;
      default:
        Copy(((v_ >> distance_shift_) << 8) + c + 1, length_ + 3);
        state_ = 0;
        break;
    }
  }

 private:
  void Emit(char c) {
    if (!Done()) out_.push_back(c);
  }

  // A distance reaching before the start of the output reads zeros, as the original
  // expander's zero-filled window did.
  void Copy(std::uint64_t distance, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length && !Done(); ++i) {
      std::uint64_t at = out_.size();
      Emit(distance > at ? '\0' : out_[at - distance]);
    }
  }

  unsigned length_mask_;
  int distance_shift_;
  std::uint64_t size_;
  std::string& out_;
  int state_ = 0;
  unsigned v_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

ReduceResult DecodeReduce(std::string_view compressed, int method, std::uint64_t size,
                          std::uint64_t limit) {
  ReduceResult result;
  if (method < 2 || method > 5) {
    result.status = ReduceStatus::kBadMethod;
    return result;
  }
  if (size > limit) {
    result.status = ReduceStatus::kTooLarge;
    return result;
  }
  BitReader bits(compressed);
  // Heap storage: 16 KiB of follower sets.
  auto sets = std::make_unique<FollowerSets>();
  if (!ReadFollowerSets(bits, *sets)) {
    result.status = ReduceStatus::kTruncated;
    return result;
  }
  // Reserve no more than the input could plausibly expand to, so that a lying size costs
  // nothing before the data runs out.
  result.data.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(size, compressed.size() * std::uint64_t{8} + 4096)));
  Expander expander(method - 1, size, result.data);
  unsigned last = 0;
  while (!expander.Done()) {
    unsigned c = 0;
    unsigned n = sets->count[last];
    if (n == 0) {
      if (!bits.Read(8, c)) break;
    } else {
      unsigned literal = 0;
      if (!bits.Read(1, literal)) break;
      if (literal != 0) {
        if (!bits.Read(8, c)) break;
      } else {
        unsigned index = 0;
        if (!bits.Read(FollowerIndexBits(n), index)) break;
        if (index >= n) {
          result.status = ReduceStatus::kCorrupt;
          return result;
        }
        c = sets->entries[last][index];
      }
    }
    expander.Take(c);
    last = c;
  }
  result.status = expander.Done() ? ReduceStatus::kOk : ReduceStatus::kTruncated;
  return result;
}

}  // namespace quillar
