#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/fd.h"

namespace quillar {

/// Waits for the disk on threads of its own, so that the run goes on meanwhile: each flush
/// is a descriptor whose data was written already, sent to the disk (fdatasync) and then
/// closed. Two flushes started together are sent together, so that the file system may
/// commit them at once; each is waited for on its own, and they may end in any order.
class DiskFlusher {
 public:
  DiskFlusher() = default;
  DiskFlusher(const DiskFlusher&) = delete;
  DiskFlusher& operator=(const DiskFlusher&) = delete;
  /// Waits for every flush started, then stops the thread.
  ~DiskFlusher();

  /// Starts sending the file open on `fd` to the disk; then, when `directory` is not empty,
  /// the directory too (a new file's name), whose failure is not reported. `what` opens the
  /// failure's text ("cannot write FILE.LST to the disk"). Returns the flush's number, never 0.
  /// With `first`, that file is sent to the disk before, on the same thread, and `fd` only
  /// once it has arrived; `first_what` opens its failure's text.
  std::uint64_t Start(Fd fd, std::string what, std::filesystem::path directory = {}, Fd first = {},
                      std::string first_what = {});
  /// True when the flush has ended; never waits.
  bool Ended(std::uint64_t flush);
  /// Waits for the flush to end and forgets it. Throws `Failure` ("what: the host's text", of
  /// the kind the error gives) when the data did not reach the disk.
  void Finish(std::uint64_t flush);

 private:
  struct Job {
    std::uint64_t number = 0;
    Fd fd;
    std::string what;
    std::filesystem::path directory;
    Fd first;
    std::string first_what;
  };
  struct Outcome {
    std::string what;
    int error = 0;
  };
  void Work();
  /// Sends one job's file to the disk and records how that ended.
  void Do(Job job);

  std::mutex mutex_;
  std::condition_variable work_;   // a job was queued, or the thread is to stop
  std::condition_variable ended_;  // a job ended
  std::deque<Job> queue_;
  std::map<std::uint64_t, Outcome> ended_jobs_;
  std::uint64_t next_ = 1;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // started with the first flush
};

}  // namespace quillar
