#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/archivers/archiver_tools.h"

namespace quillar {

class DosFileSystem;
class ZipArchive;

/// Tests of the ZIP archives that come next, made ahead on the other cores: when an archive
/// of a directory is tested, the archives after it in DOS name order (the order of a listing
/// by name) are read and tested in process by worker threads. A test asked for later takes
/// the verdict made ahead when the file is still the one that was read (device, inode, size,
/// modification and change times), and the archive read with it for the extraction that
/// follows. Only verdicts that need no host program are made ahead; anything else, and every
/// archive in another order, is tested when asked, as without this.
class ZipLookahead {
 public:
  static ZipLookahead& Instance();
  ~ZipLookahead();

  /// Called on the main thread before `archive` is tested: starts the tests of the archives
  /// after it, in batches. Nothing without speed-ups or with a single core.
  void Ahead(const DosFileSystem& fs, const std::filesystem::path& archive,
             const ArchiverTools& tools);
  /// The verdict made ahead for the file whose status is `status`; nothing when none was
  /// made for exactly that file. The archive read with it becomes the one `OpenShared`
  /// gives.
  std::optional<TestReport> Take(const std::filesystem::path& archive, const struct stat& status);
  /// How many verdicts made ahead were taken; for tests.
  std::size_t taken() const { return taken_; }

 private:
  struct Job {
    std::uint64_t generation = 0;
    std::size_t index = 0;
    std::filesystem::path path;
  };
  struct Result {
    struct stat read_from {};
    std::optional<TestReport> report;
    std::shared_ptr<ZipArchive> archive;
    std::size_t bytes = 0;
  };

  void Work();
  void Start();

  // Set on the main thread only.
  std::filesystem::path directory_;
  std::vector<std::filesystem::path> order_;  // the directory's ZIP archives, by DOS name
  std::unordered_map<std::string, std::size_t> position_;
  std::size_t scheduled_ = 0;  // order_[0, scheduled_) were handed to the workers
  std::size_t taken_ = 0;
  ArchiverTools tools_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t generation_ = 0;  // a new directory: results of older jobs are dropped
  std::deque<Job> jobs_;
  std::map<std::size_t, Result> results_;  // by position in `order_`
  std::size_t held_bytes_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quillar
