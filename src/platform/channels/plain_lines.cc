#include "platform/channels/plain_lines.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/process/fd.h"
#include "platform/process/signals_blocked.h"

namespace quillar {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kChunk = 64;  // bytes classified at once, one bit each
// A piece and what is read past it, as they come by default, fit in this much of the stack.
constexpr std::size_t kStackBytes = PlainLineSplit{}.piece_bytes + 1024;
// How long the caller looks at the pieces done before it sleeps.
constexpr std::chrono::microseconds kLookFor{500};

// Where the CRs, the LFs and the bytes no plain line holds (NUL, Ctrl-Z) are among 64 bytes:
// bit i stands for byte i.
struct Marks {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t bad = 0;
};

Marks MarksOf(const char* bytes) {
  Marks marks;
#ifdef __SSE2__
  // Sixteen bytes a step: a line of an index is hardly longer, so each costs about one step.
  for (std::size_t i = 0; i < kChunk / 16; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const auto bits = [&v](char c) {
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
      return std::uint64_t{static_cast<std::uint16_t>(mask)};
    };
    marks.cr |= bits('\r') << (16 * i);
    marks.lf |= bits('\n') << (16 * i);
    marks.bad |= (bits('\0') | bits(kCtrlZ)) << (16 * i);
  }
#else
  for (std::size_t i = 0; i < kChunk; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (bytes[i] == '\r') marks.cr |= bit;
    if (bytes[i] == '\n') marks.lf |= bit;
    if (bytes[i] == '\0' || bytes[i] == kCtrlZ) marks.bad |= bit;
  }
#endif
  return marks;
}

// What the threads share. The file is cut into pieces of `piece_bytes`; a thread takes the
// next piece left and selects the lines that start in it, so a thread that starts late or
// runs on a slow core simply takes fewer. Helpers are not waited for, only their pieces: a
// helper that starts after the last piece was taken finds nothing to do, and holds the work
// alive until it ends.
struct Work {
  int fd = -1;
  std::uint64_t size = 0;
  const LineBatchFilter* keep = nullptr;
  std::size_t piece_bytes = 0;
  std::size_t ahead_bytes = 0;
  std::size_t pieces = 0;
  std::vector<std::vector<std::string>> kept;  // for each piece
  std::atomic<std::size_t> next{0};            // the next piece to take
  std::atomic<std::size_t> done{0};            // the pieces nobody reads any more
  std::atomic<bool> plain{true};
};

// Lines waiting to be offered to `keep`, up to 64 at a time.
class Batch {
 public:
  Batch(const LineBatchFilter& keep, std::vector<std::string>& kept) : keep_(keep), kept_(kept) {}
  void Add(std::string_view line) {
    lines_[size_++] = line;
    if (size_ == lines_.size()) Offer();
  }
  // Offers the lines waiting, and keeps those taken; to be called before their bytes go.
  void Offer() {
    if (size_ == 0) return;
    std::uint64_t taken = keep_(std::span(lines_.data(), size_));
    if (size_ < 64) taken &= (std::uint64_t{1} << size_) - 1;
    for (; taken != 0; taken &= taken - 1) kept_.emplace_back(lines_[std::countr_zero(taken)]);
    size_ = 0;
  }

 private:
  const LineBatchFilter& keep_;
  std::vector<std::string>& kept_;
  std::array<std::string_view, 64> lines_;
  std::size_t size_ = 0;
};

// A thread's buffer: the bytes of the file from `from` to `to`. It starts on the thread's
// stack: memory from the heap would make a new thread set up an arena of its own, and
// changes to the address space make the other threads' page faults wait.
class Held {
 public:
  Held(char* stack, std::size_t size) : bytes_(stack), capacity_(size) {}
  std::uint64_t from = 0;
  std::uint64_t to = 0;

  // Holds the bytes from `from` to `to` instead; false when they cannot all be read.
  bool Read(int fd, std::uint64_t from_offset, std::uint64_t to_offset) {
    from = to = from_offset;
    return Extend(fd, to_offset);
  }
  // Holds more bytes, up to `to_offset`, after those held.
  bool Extend(int fd, std::uint64_t to_offset) {
    const auto needed = static_cast<std::size_t>(to_offset - from);
    if (needed > capacity_) {
      auto larger = std::make_unique_for_overwrite<char[]>(needed);
      std::memcpy(larger.get(), bytes_, static_cast<std::size_t>(to - from));
      heap_ = std::move(larger);
      bytes_ = heap_.get();
      capacity_ = needed;
    }
    if (!ReadExactlyAt(fd, At(to), static_cast<std::size_t>(to_offset - to), to)) return false;
    to = to_offset;
    return true;
  }
  char* At(std::uint64_t offset) const { return bytes_ + (offset - from); }

 private:
  char* bytes_;
  std::size_t capacity_;
  std::unique_ptr<char[]> heap_;
};

// Selects the lines that start in piece `index` into its list; false when the bytes of those
// lines are not plain lines, or cannot be read. A piece also reads the end of its last line,
// past its own end; the bytes before its first line are checked by the piece of their line.
bool ScanPiece(Work& work, std::size_t index, Held& held) {
  const std::uint64_t begin = index * std::uint64_t{work.piece_bytes};
  const std::uint64_t end = std::min(work.size, begin + work.piece_bytes);
  // The byte before the piece tells whether a line starts at its first byte.
  const std::uint64_t from = begin == 0 ? 0 : begin - 1;
  if (!held.Read(work.fd, from, std::min(work.size, end + work.ahead_bytes))) return false;
  std::uint64_t line = 0;
  if (begin > 0) {
    const void* lf = std::memchr(held.At(from), '\n', static_cast<std::size_t>(end - begin));
    if (lf == nullptr) return true;  // no line starts here
    line = from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - held.At(from)) + 1;
  }
  Batch batch(*work.keep, work.kept[index]);
  std::uint64_t carry = 0;  // 1 when the byte before `at` is a CR
  for (std::uint64_t at = line;;) {
    if (held.to - at < kChunk && held.to < work.size) {
      // The last line goes on past what is held: twice as much is held.
      batch.Offer();
      if (!held.Extend(work.fd, std::min(work.size, held.to + (held.to - held.from)))) {
        return false;
      }
      continue;
    }
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, held.to - at));
    if (n == 0) return false;  // the file's last line has no CR LF
    const char* bytes = held.At(at);
    char last[kChunk];
    if (n < kChunk) {
      // The file's end: ordinary bytes after it, so that a CR as its last byte lacks its LF.
      std::memset(last, 'x', sizeof last);
      std::memcpy(last, bytes, n);
      bytes = last;
    }
    const Marks marks = MarksOf(bytes);
    // Plain: no NUL or Ctrl-Z, and an LF just after every CR and nowhere else.
    if (marks.bad != 0 || marks.lf != ((marks.cr << 1) | carry)) return false;
    carry = marks.cr >> 63;
    for (std::uint64_t ends = marks.lf; ends != 0; ends &= ends - 1) {
      const std::uint64_t lf = at + static_cast<unsigned>(std::countr_zero(ends));
      const std::string_view text(held.At(line), static_cast<std::size_t>(lf - 1 - line));
      batch.Add(text);
      line = lf + 1;
      if (line >= end) {
        batch.Offer();
        return true;
      }
    }
    at += n;
  }
}

void TakePieces(Work& work) {
  char stack[kStackBytes];
  Held held(stack, sizeof stack);
  for (std::size_t i; (i = work.next.fetch_add(1)) < work.pieces;) {
    try {
      if (work.plain.load(std::memory_order_relaxed) && !ScanPiece(work, i, held)) {
        work.plain = false;
      }
    } catch (const std::exception&) {
      // Out of memory: the caller reads the file the slow way, and meets it there too.
      work.plain = false;
    }
    // After the last piece nothing of the work but itself is touched: its caller may go.
    if (work.done.fetch_add(1) + 1 == work.pieces) work.done.notify_all();
  }
}

}  // namespace

std::optional<std::vector<std::string>> SelectPlainLines(int fd, std::uint64_t size,
                                                         const LineBatchFilter& keep,
                                                         const PlainLineSplit& split) {
  const auto work = std::make_shared<Work>();
  work->fd = fd;
  work->size = size;
  work->keep = &keep;
  work->piece_bytes = std::max<std::size_t>(split.piece_bytes, 1);
  work->ahead_bytes = std::max<std::size_t>(split.ahead_bytes, 1);
  work->pieces = static_cast<std::size_t>((size + work->piece_bytes - 1) / work->piece_bytes);
  work->kept.resize(work->pieces);
  // A helper for every piece past the first, up to `threads` in all.
  const std::size_t helpers = std::min<std::size_t>(std::max(split.threads, 1u) - 1,
                                                    work->pieces > 0 ? work->pieces - 1 : 0);
  {
    const SignalsBlocked blocked;
    for (std::size_t i = 0; i < helpers; ++i) {
      try {
        std::thread([work] { TakePieces(*work); }).detach();
      } catch (const std::exception&) {
        break;  // no thread to be had: those started take every piece
      }
    }
  }
  TakePieces(*work);
  // The last pieces end within microseconds as a rule, and a thread that sleeps or yields
  // its processor can take a tenth of a millisecond to run again: the caller looks again and
  // again for a while first.
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  for (std::size_t look = 0;; ++look) {
    const std::size_t done = work->done.load();
    if (done == work->pieces) break;
    if (look % 64 == 63 && std::chrono::steady_clock::now() > until) work->done.wait(done);
  }
  if (!work->plain) return std::nullopt;
  std::vector<std::string> kept;
  for (std::vector<std::string>& piece : work->kept) {
    kept.insert(kept.end(), std::make_move_iterator(piece.begin()),
                std::make_move_iterator(piece.end()));
  }
  return kept;
}

}  // namespace quillar
