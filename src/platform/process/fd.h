#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillar {

/// An owned file descriptor, closed when the object goes. Movable, not copyable.
class Fd {
 public:
  Fd() noexcept = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }

  /// The descriptor, or -1 when none is held.
  int get() const { return fd_; }
  /// True when a descriptor is held.
  bool valid() const { return fd_ >= 0; }
  /// Closes the descriptor held and takes `fd` instead.
  void Reset(int fd = -1) {
    Close();
    fd_ = fd;
  }
  /// Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes the descriptor now. Returns close's result: 0, or -1 with errno set (0 when none
  /// was held), for a caller to whom a failed close of a written file matters.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_ = -1;
};

/// Writes all of `bytes` to a descriptor, again after an interruption. False, with errno set,
/// when a write fails.
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // a write that takes nothing would never end
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

/// Reads exactly `n` bytes at `offset` into `to`; false when fewer are there or the read
/// fails.
inline bool ReadExactlyAt(int fd, char* to, std::size_t n, std::uint64_t offset) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

/// Reads `n` bytes at `offset` into `to`, again after an interruption; fewer only at the
/// file's end. -1, with errno set, when a read fails.
inline std::int64_t ReadUpToAt(int fd, char* to, std::size_t n, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t more = ::pread(fd, to + got, n - got, static_cast<off_t>(offset + got));
    if (more < 0 && errno == EINTR) continue;
    if (more < 0) return -1;
    if (more == 0) break;
    got += static_cast<std::size_t>(more);
  }
  return static_cast<std::int64_t>(got);
}

/// Reads `bytes.size()` bytes at `offset` into `bytes`, again after an interruption; at the
/// file's end fewer, `bytes` cut to what was read. False, with errno set, when a read fails.
inline bool ReadAllAt(int fd, std::uint64_t offset, std::string& bytes) {
  const std::int64_t got = ReadUpToAt(fd, bytes.data(), bytes.size(), offset);
  if (got < 0) return false;
  bytes.resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace quillar
