#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// A work file held in memory. Shared with the channels that have it open, so that a file
/// deleted or written out meanwhile stays valid for them.
struct HeldFile {
  std::filesystem::path path;
  std::string data;
  std::uint64_t id = 0;  ///< stands for the file as an inode does for one on disk
  /// The file mode it takes on the disk; nothing: 0666 less the umask, as a new file gets.
  std::optional<unsigned> mode;
  enum class State { kHeld, kWrittenOut, kDeleted } state = State::kHeld;
};

/// Tells whether a file surely fits on its file system, looking at the room there again
/// only after a while or once what it reckoned against it comes near it.
class DiskRoom {
 public:
  DiskRoom();
  /// True when a file at `path` of `size` bytes surely fits: within this process's file
  /// size limit, and with room to spare on its file system.
  bool SurelyFits(const std::filesystem::path& path, std::uint64_t size);

 private:
  bool root_;                                // the superuser may use the reserved blocks
  std::optional<std::uint64_t> size_limit_;  // the process's file size limit; none: no limit
  std::string directory_;
  std::chrono::steady_clock::time_point taken_;
  std::uint64_t free_bytes_ = 0;
  bool inodes_ = false;
  std::uint64_t reckoned_ = 0;
};

/// The run's work files that only this process reads and writes ("@@@@@@@@.BAT",
/// "FILE_ID.DIZ"), held in memory instead of on the disk: a file is taken in only when the
/// disk has no file of its name, and it is written out to the disk before anything else can
/// look for it there: a host process, a directory listing, a lookup by any code that does not
/// know of held files (a move, a copy, a redirection). Code that does (the channels, the
/// batch runner, IF EXIST, DEL, the extraction) declares it with `Aware`. Where a write to
/// the disk might fail for lack of room, the file goes to the disk at once and fails there.
/// One of the run's shortcuts: the run owns it, and its DOS view (DosFileSystem) is the
/// seam every lookup goes through; without the shortcuts there is none and nothing is ever
/// held. Main thread only.
class HeldFiles {
 public:
  HeldFiles() = default;
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  /// A host file name that may be held.
  static bool IsWorkName(std::string_view host_name);

  /// The file held at a host path; null when none.
  std::shared_ptr<HeldFile> Find(const std::filesystem::path& path) const {
    return Find(std::string_view(path.native()));
  }
  /// As above, the host path as text.
  std::shared_ptr<HeldFile> Find(std::string_view path) const;
  bool Holds(const std::filesystem::path& path) const { return Find(path) != nullptr; }
  /// Starts holding an empty file at a host path where the disk has none.
  std::shared_ptr<HeldFile> Create(const std::filesystem::path& path);
  /// Forgets the held file: it is deleted.
  void Remove(const std::filesystem::path& path);

  /// Writes the held file at `path` to the disk and stops holding it. False when that fails
  /// (what reached the disk is the file then; `error`, when given, says why).
  bool WriteOut(const std::filesystem::path& path, int* error = nullptr);
  /// Writes out every file held in the host directory.
  void WriteOutDirectory(const std::filesystem::path& directory);
  /// Writes out every held file.
  void WriteOutAll() noexcept;
  bool empty() const { return held_.empty(); }

  /// True when a held file of `size` bytes at `path` would surely fit on the disk.
  bool SurelyFits(const std::filesystem::path& path, std::uint64_t size) {
    return room_.SurelyFits(path, size);
  }

  /// While one lives, the DOS lookups through the view of `files` find held files as they
  /// are; elsewhere a lookup that meets one writes it out first. Null: nothing is held.
  class Aware {
   public:
    explicit Aware(HeldFiles* files) : files_(files) {
      if (files_ != nullptr) ++files_->aware_;
    }
    ~Aware() {
      if (files_ != nullptr) --files_->aware_;
    }
    Aware(const Aware&) = delete;
    Aware& operator=(const Aware&) = delete;

   private:
    HeldFiles* files_;
  };
  bool aware() const { return aware_ > 0; }

 private:
  bool WriteOut(HeldFile& file, int* error = nullptr);

  int aware_ = 0;
  DiskRoom room_;
  std::uint64_t next_id_ = 1;
  std::vector<std::shared_ptr<HeldFile>> held_;  // a few at most
};

}  // namespace quillar
