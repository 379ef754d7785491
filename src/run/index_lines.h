#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quillar {

/// The lines of FILE.IDX as a count per line. A lookup gives what a scan of every line
/// would find: how many lines equal the name exactly, case and trailing blanks included.
/// Each different line is kept once, with its count, in blocks of 1 MiB filled one after
/// the other; an open-addressing table holds each line's place in them beside a part of its
/// hash, so that a probe reads no line but the one it finds. A million names of an 8.3 index
/// take about 36 MiB, and the blocks never move.
class IndexLines {
 public:
  IndexLines() = default;
  IndexLines(const IndexLines&) = delete;
  IndexLines& operator=(const IndexLines&) = delete;

  /// Forgets every line.
  void Clear();
  /// Makes room for about `lines` different lines.
  void Reserve(std::size_t lines);
  /// Adds one line as read.
  void Add(std::string_view line) { Add(line, Hash(line)); }
  /// As `Add`, with the line's `Hash`.
  void Add(std::string_view line, std::uint32_t hash);
  /// Asks the processor to fetch the slot where a line of this hash goes: adding many lines
  /// waits on memory for each unless their slots are fetched a few lines ahead.
  void Prefetch(std::uint32_t hash) const;
  static std::uint32_t Hash(std::string_view line);
  /// How many added lines equal `name` byte for byte.
  int Count(std::string_view name) const;
  /// Holds `line` with a count of none, unless it is held already.
  void Track(std::string_view line);
  /// Counts `line` once more when it is held; false, adding nothing, when it is not.
  bool CountIfHeld(std::string_view line) { return CountIfHeld(line, Hash(line)); }
  /// As `CountIfHeld`, with the line's `Hash`.
  bool CountIfHeld(std::string_view line, std::uint32_t hash);
  /// True when `line` is held, be it with a count of none. Only reads: threads may ask at
  /// once while nothing is added.
  bool Holds(std::string_view line) const;
  /// `Holds` of each of up to 64 lines: bit i for `lines[i]`. Only reads, like `Holds`.
  std::uint64_t HoldsEach(std::span<const std::string_view> lines) const;
  /// How many different lines were added.
  std::size_t distinct() const { return distinct_; }

 private:
  static constexpr std::size_t kBlockShift = 20;  // blocks of 1 MiB
  // The slot that holds `line`, or the empty slot where it would go.
  std::size_t Slot(std::string_view line, std::uint32_t hash) const;
  // The line stored at a place, and its count.
  std::string_view LineAt(std::uint32_t place) const;
  void CountOneMore(std::uint32_t place);
  const char* RecordAt(std::uint32_t place) const;
  std::uint32_t Store(std::string_view line, std::uint32_t count);
  // Makes room for one more line.
  void Grow();
  void Rehash(std::size_t slots);

  // Records of [length, count, bytes], 4-byte aligned, never across blocks; a line longer
  // than a block gets a block of its own.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;       // bytes used in the last block
  std::size_t last_size_ = 0;  // size of the last block
  // Hash part (high 32 bits) and place + 1 (low 32 bits; 0: empty). A place is the block
  // number times 2^18 plus the record's offset in it in units of 4 bytes.
  std::vector<std::uint64_t> slots_;
  std::size_t distinct_ = 0;
  // One bit for each value of a hash's top 16 bits, set for every line held: most lines
  // that are not held are told so by one bit, without a probe of the table. A few thousand
  // lines set a few per cent of the bits.
  std::array<std::uint64_t, 1024> filter_{};
  void Mark(std::uint32_t hash) { filter_[hash >> 22] |= std::uint64_t{1} << ((hash >> 16) & 63); }
  bool Marked(std::uint32_t hash) const { return (filter_[hash >> 22] >> ((hash >> 16) & 63)) & 1; }
};

}  // namespace quillar
