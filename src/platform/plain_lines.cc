#include "platform/plain_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace quillar {
namespace {

constexpr char kCtrlZ = 26;

// Reads exactly `n` bytes at `offset`; false when fewer are there or the read fails.
bool ReadAt(int fd, char* to, std::size_t n, std::uint64_t offset) {
  while (n > 0) {
    const ssize_t got = pread(fd, to, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Where the first line starting at or after `at` starts: just behind the first LF from
// `at` - 1 on; `size` when there is none. Nothing when the read fails.
std::optional<std::uint64_t> LineStartFrom(int fd, std::uint64_t at, std::uint64_t size) {
  if (at == 0) return 0;
  char buffer[4096];
  for (std::uint64_t from = at - 1; from < size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, size - from));
    if (!ReadAt(fd, buffer, n, from)) return std::nullopt;
    if (const void* lf = std::memchr(buffer, '\n', n)) {
      return from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - buffer) + 1;
    }
    from += n;
  }
  return size;
}

// One part of the file, from the start of a line to the start of another (or the end).
struct Part {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::vector<std::string> kept;
  bool plain = true;
};

bool Ordinary(char c) { return c != '\r' && c != '\n' && c != '\0' && c != kCtrlZ; }

void ScanPart(int fd, Part& part, const std::function<bool(std::string_view)>& keep,
              std::size_t block) {
  std::size_t capacity = block;
  std::unique_ptr<char[]> buffer(new char[capacity]);
  std::size_t held = 0;  // the start of an unfinished line, at the buffer's start
  for (std::uint64_t next = part.begin; next < part.end;) {
    if (held == capacity) {
      // A line longer than the buffer: it grows to take the line whole.
      std::unique_ptr<char[]> larger(new char[2 * capacity]);
      std::memcpy(larger.get(), buffer.get(), held);
      buffer = std::move(larger);
      capacity *= 2;
    }
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity - held, part.end - next));
    if (!ReadAt(fd, buffer.get() + held, n, next)) {
      part.plain = false;
      return;
    }
    next += n;
    const char* const end = buffer.get() + held + n;
    const char* line = buffer.get();
    for (;;) {
      const char* p = line;
      while (p < end && Ordinary(*p)) ++p;
      // A CR as the last byte read may yet be followed by its LF.
      if (p == end || (*p == '\r' && p + 1 == end)) break;
      if (*p != '\r' || p[1] != '\n') {
        part.plain = false;
        return;
      }
      const std::string_view text(line, static_cast<std::size_t>(p - line));
      if (keep(text)) part.kept.emplace_back(text);
      line = p + 2;
    }
    held = static_cast<std::size_t>(end - line);
    std::memmove(buffer.get(), line, held);
  }
  // The part ends inside a line: the file's last line has no CR LF.
  if (held != 0) part.plain = false;
}

void ScanPartCatching(int fd, Part& part, const std::function<bool(std::string_view)>& keep,
                      std::size_t block) {
  try {
    ScanPart(fd, part, keep, block);
  } catch (const std::exception&) {
    // Out of memory: the caller reads the file the slow way, and meets it there too.
    part.plain = false;
  }
}

}  // namespace

std::optional<std::vector<std::string>> SelectPlainLines(
    int fd, std::uint64_t size, const std::function<bool(std::string_view)>& keep,
    const PlainLineSplit& split) {
  const std::uint64_t by_size = size / std::max<std::size_t>(split.part_bytes, 1);
  const auto parts =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(by_size, 1, std::max(split.threads, 1u)));
  std::vector<Part> part(parts);
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    part[i].begin = start;
    if (i + 1 < parts) {
      const std::optional<std::uint64_t> next = LineStartFrom(fd, size * (i + 1) / parts, size);
      if (!next) return std::nullopt;
      start = std::max(start, *next);
    } else {
      start = size;
    }
    part[i].end = start;
  }
  const std::size_t block = std::max<std::size_t>(split.block_bytes, 16);
  std::vector<std::thread> workers;
  std::vector<std::size_t> here{0};  // the parts this thread scans
  for (std::size_t i = 1; i < parts; ++i) {
    try {
      workers.emplace_back(ScanPartCatching, fd, std::ref(part[i]), std::cref(keep), block);
    } catch (const std::system_error&) {
      here.push_back(i);  // no thread to be had: scanned here
    }
  }
  for (const std::size_t i : here) ScanPartCatching(fd, part[i], keep, block);
  for (std::thread& worker : workers) worker.join();
  std::vector<std::string> kept;
  for (Part& p : part) {
    if (!p.plain) return std::nullopt;
    kept.insert(kept.end(), std::make_move_iterator(p.kept.begin()),
                std::make_move_iterator(p.kept.end()));
  }
  return kept;
}

}  // namespace quillar
