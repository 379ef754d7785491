#include "platform/channels/placed_lines.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process/fd.h"
#include "platform/process/signals_blocked.h"

namespace quillar {
namespace {

// What a piece reads past its end for its last line, at first.
constexpr std::size_t kAheadBytes = 4096;
// A piece as it comes by default and what is read past it fit in this much of the stack.
constexpr std::size_t kStackBytes = (std::size_t{256} << 10) + kAheadBytes + 1;

struct Work {
  int fd = -1;
  std::uint64_t size = 0;
  const PlacedLineBatch* take = nullptr;
  std::size_t piece_bytes = 0;
  std::size_t pieces = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> whole_end{0};  // behind the last line feed seen
  std::atomic<bool> failed{false};          // a read failed, or `take` threw
  std::mutex error_mutex;
  std::exception_ptr error;  // under `error_mutex`
};

// A thread's buffer. It starts on the thread's stack: memory from the heap would make a new
// thread set up an arena of its own, which the process keeps after the thread ends.
class Held {
 public:
  Held(char* stack, std::size_t size) : bytes_(stack), capacity_(size) {}
  // Room for `size` bytes, the first `kept` of those held before kept.
  char* Room(std::size_t size, std::size_t kept) {
    if (size > capacity_) {
      auto larger = std::make_unique_for_overwrite<char[]>(size);
      std::memcpy(larger.get(), bytes_, kept);
      heap_ = std::move(larger);
      bytes_ = heap_.get();
      capacity_ = size;
    }
    return bytes_;
  }

 private:
  char* bytes_;
  std::size_t capacity_;
  std::unique_ptr<char[]> heap_;
};

// Lines waiting to be offered, up to a batch.
class Batch {
 public:
  explicit Batch(const PlacedLineBatch& take) : take_(take) {}
  void Add(std::uint64_t offset, std::string_view text) {
    lines_[size_++] = {offset, text};
    if (size_ == lines_.size()) Offer();
  }
  // To be called before the bytes the lines point into go.
  void Offer() {
    if (size_ != 0) take_(std::span(lines_.data(), size_));
    size_ = 0;
  }

 private:
  const PlacedLineBatch& take_;
  std::array<PlacedLine, 256> lines_;
  std::size_t size_ = 0;
};

// Offers the lines that start in piece `index`; false when its bytes cannot be read. A line
// starts at the file's first byte and after every line feed; the last line of a piece is
// read past its end.
bool ScanPiece(Work& work, std::size_t index, Held& held) {
  const std::uint64_t begin = index * std::uint64_t{work.piece_bytes};
  const std::uint64_t end = std::min(work.size, begin + work.piece_bytes);
  const std::uint64_t from = begin == 0 ? 0 : begin - 1;
  std::uint64_t to = std::min(work.size, end + kAheadBytes);
  char* bytes = held.Room(static_cast<std::size_t>(to - from), 0);
  if (!ReadExactlyAt(work.fd, bytes, static_cast<std::size_t>(to - from), from)) return false;
  const auto at = [&](std::uint64_t offset) { return bytes + (offset - from); };
  std::uint64_t line = 0;
  if (begin > 0) {
    const void* lf = std::memchr(at(from), '\n', static_cast<std::size_t>(end - from));
    if (lf == nullptr) return true;  // no line starts here
    line = from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - at(from)) + 1;
  }
  Batch batch(*work.take);
  std::uint64_t last_end = 0;
  while (line < end) {
    const void* lf = std::memchr(at(line), '\n', static_cast<std::size_t>(to - line));
    if (lf == nullptr) {
      if (to == work.size) break;  // a last line without its line feed is no line
      // The line goes on past what is held: twice as much is held.
      batch.Offer();
      const std::uint64_t more = std::min(work.size, to + (to - from));
      bytes = held.Room(static_cast<std::size_t>(more - from), static_cast<std::size_t>(to - from));
      if (!ReadExactlyAt(work.fd, at(to), static_cast<std::size_t>(more - to), to)) return false;
      to = more;
      continue;
    }
    const auto lf_at = line + static_cast<std::uint64_t>(static_cast<const char*>(lf) - at(line));
    batch.Add(line, std::string_view(at(line), static_cast<std::size_t>(lf_at - line)));
    line = last_end = lf_at + 1;
  }
  batch.Offer();
  std::uint64_t seen = work.whole_end.load();
  while (seen < last_end && !work.whole_end.compare_exchange_weak(seen, last_end)) {
  }
  return true;
}

void TakePieces(Work& work) {
  char stack[kStackBytes];
  Held held(stack, sizeof stack);
  for (std::size_t i; !work.failed.load() && (i = work.next.fetch_add(1)) < work.pieces;) {
    try {
      if (!ScanPiece(work, i, held)) work.failed = true;
    } catch (...) {
      const std::lock_guard hold(work.error_mutex);
      if (!work.error) work.error = std::current_exception();
      work.failed = true;
    }
  }
}

}  // namespace

std::optional<std::uint64_t> ScanPlacedLines(int fd, std::uint64_t size,
                                             const PlacedLineBatch& take, unsigned threads,
                                             std::size_t piece_bytes) {
  Work work;
  work.fd = fd;
  work.size = size;
  work.take = &take;
  work.piece_bytes = std::max<std::size_t>(piece_bytes, 1);
  work.pieces = static_cast<std::size_t>((size + work.piece_bytes - 1) / work.piece_bytes);
  const std::size_t helpers =
      std::min<std::size_t>(std::max(threads, 1u) - 1, work.pieces > 0 ? work.pieces - 1 : 0);
  std::vector<std::thread> started;
  {
    const SignalsBlocked blocked;
    for (std::size_t i = 0; i < helpers; ++i) {
      try {
        started.emplace_back([&work] { TakePieces(work); });
      } catch (const std::exception&) {
        break;  // no thread to be had: those started take every piece
      }
    }
  }
  TakePieces(work);
  for (std::thread& thread : started) thread.join();
  if (work.error) std::rethrow_exception(work.error);
  if (work.failed) return std::nullopt;
  return work.whole_end.load();
}

}  // namespace quillar
