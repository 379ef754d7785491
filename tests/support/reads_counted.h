// The files of a directory read, counted by name, for tests that an archive is read once.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace quillar::testing {

/// How many times each file of a directory was opened and read from, from the moment this is
/// made: an open that reads nothing (a look whether the file is there) does not count.
class ReadsCounted {
 public:
  explicit ReadsCounted(const std::filesystem::path& directory)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, directory.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);
  }
  ~ReadsCounted() { ::close(fd_); }
  ReadsCounted(const ReadsCounted&) = delete;
  ReadsCounted& operator=(const ReadsCounted&) = delete;

  /// By name: the opens during which the file was read.
  std::map<std::string, int> Reads() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) Note(event->name, event->mask);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return reads_;
  }

 private:
  // Opens of a file that overlap are counted as one.
  void Note(const std::string& name, std::uint32_t mask) {
    State& state = open_[name];
    if (mask & IN_OPEN) ++state.open;
    if (mask & IN_ACCESS) state.read = true;
    if ((mask & IN_CLOSE) && state.open > 0 && --state.open == 0) {
      if (state.read) ++reads_[name];
      state.read = false;
    }
  }
  struct State {
    int open = 0;
    bool read = false;
  };
  int fd_;
  std::map<std::string, State> open_;
  std::map<std::string, int> reads_;
};

}  // namespace quillar::testing
