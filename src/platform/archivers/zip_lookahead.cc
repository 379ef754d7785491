#include "platform/archivers/zip_lookahead.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

#include "platform/archivers/zip_archive.h"
#include "platform/archivers/zip_test.h"
#include "platform/dos_fs.h"
#include "platform/speedups.h"

namespace quillar {
namespace {

// How many archives are tested ahead of the one asked for, and how many bytes of archives
// the verdicts made ahead may hold.
constexpr std::size_t kAhead = 96;
constexpr std::size_t kMostHeldBytes = std::size_t{24} << 20;

}  // namespace

ZipLookahead& ZipLookahead::Instance() {
  static ZipLookahead lookahead;
  return lookahead;
}

ZipLookahead::~ZipLookahead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ZipLookahead::Start() {
  static const unsigned cores = std::thread::hardware_concurrency();
  const unsigned count = std::min(cores > 1 ? cores - 1 : 0, 8u);
  // The workers take no stop signal: the main thread alone decides what a signal ends.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void ZipLookahead::Ahead(const DosFileSystem& fs, const std::filesystem::path& archive,
                         const ArchiverTools& tools) {
  // Asked once: the system answers from a file every time.
  static const unsigned cores = std::thread::hardware_concurrency();
  if (!CurrentSpeedups().look_ahead || cores < 2) return;
  const std::filesystem::path directory = archive.parent_path();
  if (directory != directory_) {
    directory_ = directory;
    order_.clear();
    position_.clear();
    // Names only: a worker finds out what each one is.
    for (const std::string& host_name : fs.HostNamesMatching(directory, "*.ZIP")) {
      position_.emplace((directory / host_name).native(), order_.size());
      order_.push_back(directory / host_name);
    }
    scheduled_ = 0;
    std::lock_guard lock(mutex_);
    ++generation_;
    jobs_.clear();
    results_.clear();
    held_bytes_ = 0;
  }
  const auto found = position_.find(archive.native());
  if (found == position_.end()) return;
  const std::size_t at = found->second;
  if (workers_.empty()) {
    tools_ = tools;
    Start();
    if (workers_.empty()) return;
  }
  std::size_t added = 0;
  {
    std::lock_guard lock(mutex_);
    // What was made for the archives before this one is no longer wanted.
    while (!results_.empty() && results_.begin()->first < at) {
      held_bytes_ -= results_.begin()->second.bytes;
      results_.erase(results_.begin());
    }
    scheduled_ = std::max(scheduled_, at + 1);
    // The workers are woken for a batch at a time, not for every archive.
    if (scheduled_ - (at + 1) <= kAhead / 2) {
      const std::size_t end = std::min(order_.size(), at + 1 + kAhead);
      for (; scheduled_ < end; ++scheduled_, ++added) {
        jobs_.push_back({generation_, scheduled_, order_[scheduled_]});
      }
    }
  }
  if (added > 0) wake_.notify_all();
}

std::optional<TestReport> ZipLookahead::Take(const std::filesystem::path& archive,
                                             const struct stat& status) {
  if (workers_.empty()) return std::nullopt;
  const auto found = position_.find(archive.native());
  if (found == position_.end()) return std::nullopt;
  Result result;
  {
    std::lock_guard lock(mutex_);
    const auto it = results_.find(found->second);
    if (it == results_.end()) return std::nullopt;
    result = std::move(it->second);
    held_bytes_ -= result.bytes;
    results_.erase(it);
  }
  if (!ZipArchive::SameFile(status, result.read_from)) return std::nullopt;
  ZipArchive::Keep(std::move(result.archive), result.read_from);
  ++taken_;
  return std::move(result.report);
}

void ZipLookahead::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Result result;
    result.archive = ZipArchive::OpenInMemory(job.path, result.read_from);
    // Only a file whose times would show a change after the reading is worth keeping.
    if (!result.archive || result.read_from.st_size == 0 ||
        !ZipArchive::Settled(result.read_from)) {
      continue;
    }
    InProcessTest test = TestZipInProcess(*result.archive, tools_);
    // A verdict that needs unzip, or that the clock decided, is made when asked.
    if (!test.decided || test.out_of_time) continue;
    result.report = std::move(test.report);
    result.bytes = static_cast<std::size_t>(result.read_from.st_size);
    std::lock_guard lock(mutex_);
    if (job.generation != generation_ || held_bytes_ + result.bytes > kMostHeldBytes) continue;
    held_bytes_ += result.bytes;
    results_[job.index] = std::move(result);
  }
}

}  // namespace quillar
