#include "platform/host/disk_flusher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/interfaces/failure.h"
#include "platform/process/signals_blocked.h"

namespace quillar {

namespace {

// A group's records and the identities of its files are sent to the disk together.
constexpr int kThreads = 2;

void SyncDirectory(const std::filesystem::path& directory) {
  const Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

DiskFlusher::~DiskFlusher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Workers leave only once the queue is empty, so jobs still waiting are done before the joins
  // return.
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::uint64_t DiskFlusher::Start(Fd fd, std::string what, std::filesystem::path directory, Fd first,
                                 std::string first_what) {
  std::uint64_t number;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    number = next_++;
    queue_.push_back(Job{number, std::move(fd), std::move(what), std::move(directory),
                         std::move(first), std::move(first_what)});
  }
  if (threads_.empty()) {
    const SignalsBlocked blocked;
    for (int i = 0; i < kThreads; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // as many as the system gives
      }
    }
  }
  if (threads_.empty()) {
    // No thread to be had: the flush is done here and now.
    std::unique_lock<std::mutex> lock(mutex_);
    Job job = std::move(queue_.back());
    queue_.pop_back();
    lock.unlock();
    Do(std::move(job));
    return number;
  }
  work_.notify_one();
  return number;
}

bool DiskFlusher::Ended(std::uint64_t flush) {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_jobs_.count(flush) != 0;
}

// Call it once for each number: the outcome is erased here, and a second call would wait for ever.
void DiskFlusher::Finish(std::uint64_t flush) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [&] { return ended_jobs_.count(flush) != 0; });
  const Outcome outcome = std::move(ended_jobs_[flush]);
  ended_jobs_.erase(flush);
  if (outcome.error != 0) throw HostFailure(outcome.what, outcome.error);
}

void DiskFlusher::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and every flush was taken
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Do(std::move(job));
    lock.lock();
  }
}

void DiskFlusher::Do(Job job) {
  int error = 0;
  if (job.first.valid()) {
    // What the file tells goes to the disk only after it; not at all when it did not.
    if (::fdatasync(job.first.get()) != 0) error = errno;
    if (job.first.Close() != 0 && error == 0) error = errno;
    if (error != 0) job.what = std::move(job.first_what);
  }
  if (error == 0 && ::fdatasync(job.fd.get()) != 0) error = errno;
  if (job.fd.Close() != 0 && error == 0) error = errno;
  if (error == 0 && !job.directory.empty()) SyncDirectory(job.directory);
  std::lock_guard<std::mutex> lock(mutex_);
  ended_jobs_[job.number] = Outcome{std::move(job.what), error};
  ended_.notify_all();
}

}  // namespace quillar
