#include "platform/dos/held_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "platform/process/fd.h"

namespace quillar {
bool HeldFiles::IsWorkName(std::string_view host_name) {
  return host_name == "FILE_ID.DIZ" || host_name == "@@@@@@@@.BAT";
}

std::shared_ptr<HeldFile> HeldFiles::Find(std::string_view path) const {
  for (const auto& file : held_) {
    if (file->path.native() == path) return file;
  }
  return nullptr;
}

std::shared_ptr<HeldFile> HeldFiles::Create(const std::filesystem::path& path) {
  Remove(path);
  auto file = std::make_shared<HeldFile>();
  file->path = path;
  file->id = next_id_++;
  held_.push_back(file);
  return file;
}

void HeldFiles::Remove(const std::filesystem::path& path) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if ((*it)->path.native() == path.native()) {
      (*it)->state = HeldFile::State::kDeleted;
      held_.erase(it);
      return;
    }
  }
}

namespace {

// What a small file may take beyond its bytes: its blocks, the directory's growth, and what
// others may write meanwhile.
constexpr std::uint64_t kSpare = 16 << 20;
// The room of a file system is looked at again after this long, or once what was reckoned
// against it comes near it.
constexpr auto kRoomValid = std::chrono::seconds(1);

std::optional<std::uint64_t> FileSizeLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

DiskRoom::DiskRoom() : root_(::geteuid() == 0), size_limit_(FileSizeLimit()) {}

bool DiskRoom::SurelyFits(const std::filesystem::path& path, std::uint64_t size) {
  if (size_limit_ && size > *size_limit_) return false;
  // The directory as text: a path object would be taken apart at every record.
  const std::string& whole = path.native();
  const std::size_t slash = whole.rfind('/');
  const std::string_view directory = slash == std::string::npos ? std::string_view()
                                     : slash == 0 ? std::string_view(whole).substr(0, 1)
                                                  : std::string_view(whole).substr(0, slash);
  const auto now = std::chrono::steady_clock::now();
  if (directory_ != directory || now - taken_ > kRoomValid ||
      reckoned_ + size + kSpare > free_bytes_) {
    struct statvfs info {};
    const std::string asked(directory);
    if (::statvfs(asked.c_str(), &info) != 0) return false;
    directory_ = directory;
    taken_ = now;
    free_bytes_ = (root_ ? info.f_bfree : info.f_bavail) * info.f_frsize;
    inodes_ = info.f_files == 0 || (root_ ? info.f_ffree : info.f_favail) > 0;
    reckoned_ = 0;
  }
  if (!inodes_ || reckoned_ + size + kSpare > free_bytes_) return false;
  reckoned_ += size;
  return true;
}

bool HeldFiles::WriteOut(HeldFile& file, int* error) {
  Fd fd(::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    if (error != nullptr) *error = errno;
    return false;
  }
  bool ok = WriteAll(fd.get(), file.data);
  if (ok && file.mode) ok = ::fchmod(fd.get(), *file.mode) == 0;
  if (!ok && error != nullptr) *error = errno;
  if (fd.Close() != 0 && ok) {
    ok = false;
    if (error != nullptr) *error = errno;
  }
  // Whatever reached the disk is the file now, as it would be had it never been held.
  file.state = HeldFile::State::kWrittenOut;
  return ok;
}

bool HeldFiles::WriteOut(const std::filesystem::path& path, int* error) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if ((*it)->path.native() != path.native()) continue;
    const bool written = WriteOut(**it, error);
    held_.erase(it);
    return written;
  }
  return true;
}

void HeldFiles::WriteOutDirectory(const std::filesystem::path& directory) {
  for (auto it = held_.begin(); it != held_.end();) {
    if ((*it)->path.parent_path() == directory) {
      WriteOut(**it);
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

void HeldFiles::WriteOutAll() noexcept {
  for (const auto& file : held_) WriteOut(*file);
  held_.clear();
}

}  // namespace quillar
