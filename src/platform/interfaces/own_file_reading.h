#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/interfaces/platform.h"

namespace quillar {

/// One whole line of a file and where it starts in it.
struct PlacedLine {
  std::uint64_t offset = 0;
  std::string_view text;  ///< without its line feed
};

/// Lines offered in batches: a call for each would cost more than what is done with it.
using PlacedLineBatch = std::function<void(std::span<const PlacedLine> lines)>;

/// A file of the program's own (in ".quillar", as `Platform::ReadOwnLines`) read in place:
/// its lines offered where they lie, and bytes read back from an offset, so that a table of
/// a large file need hold no line. The main hands the host's to the driver, which hands it
/// to the run's listed identities; without it they take `PlainOwnFileReading`.
class OwnFileReading {
 public:
  virtual ~OwnFileReading() = default;
  /// Offers every whole line of the file (one that ends in a line feed: a last line without
  /// one, a write cut short, is left out) to `take`, in batches, on several threads at once;
  /// `take` must only touch what it guards itself. Returns how many bytes the whole lines
  /// take (0 when the file does not exist). Throws `Failure` when it cannot be read.
  virtual std::uint64_t ScanOwnLines(std::string_view file, const PlacedLineBatch& take) = 0;
  /// Up to `length` bytes of the file from `offset`, fewer at its end. Throws `Failure`
  /// when it cannot be read.
  virtual std::string ReadOwnBytes(std::string_view file, std::uint64_t offset,
                                   std::size_t length) = 0;
};

/// The reading in place not taken: the file is read whole through `Platform::ReadOwnLines`
/// and its lines offered in one batch on the calling thread; bytes are read back from that
/// reading. For a platform without a disk of its own (a test's fake) and for a run without
/// the host's.
class PlainOwnFileReading : public OwnFileReading {
 public:
  explicit PlainOwnFileReading(Platform& platform) : platform_(platform) {}

  std::uint64_t ScanOwnLines(std::string_view file, const PlacedLineBatch& take) override;
  std::string ReadOwnBytes(std::string_view file, std::uint64_t offset,
                           std::size_t length) override;

 private:
  Platform& platform_;
  std::string file_;  ///< the file last scanned, and its whole lines as they were read
  std::string text_;
};

}  // namespace quillar
