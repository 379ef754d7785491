/*
 * Keeps files in memory in one process-wide list, looked up by path, until they are removed or
 * written to the host. Callers share ownership of an entry, so it can outlive its place in the
 * list; its `state` then tells whether it was deleted or written out. A failed write leaves the
 * entry listed, so its data stays available for another attempt.
 */
#include "platform/work_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillar {
namespace {

// A depth, not a flag: with two nested `Aware` objects it goes 1, 2, 1, 0, so the thread stays
// aware until the outer one ends.
thread_local int aware_depth = 0;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could repeat without progress.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

WorkFiles& WorkFiles::Instance() {
  static WorkFiles files;
  return files;
}

bool WorkFiles::IsWorkName(std::string_view host_name) {
  return host_name == "FILE_ID.DIZ" || host_name == "@@@@@@@@.BAT";
}

std::shared_ptr<HeldFile> WorkFiles::Find(const std::filesystem::path& path) const {
  for (const auto& file : held_) {
    if (file->path == path) return file;
  }
  return nullptr;
}

std::shared_ptr<HeldFile> WorkFiles::Create(const std::filesystem::path& path) {
  // Keeps at most one entry per path; holders of the replaced one see it as deleted.
  Remove(path);
  auto file = std::make_shared<HeldFile>();
  file->path = path;
  file->id = next_id_++;
  held_.push_back(file);
  return file;
}

void WorkFiles::Remove(const std::filesystem::path& path) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if ((*it)->path == path) {
      (*it)->state = HeldFile::State::kDeleted;
      held_.erase(it);
      return;
    }
  }
}

bool WorkFiles::WriteOut(HeldFile& file) {
  const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, file.data);
  // The mode given to `open` is cut by the umask and ignored for an existing file.
  if (ok && file.mode) ok = ::fchmod(fd, *file.mode) == 0;
  // Closing can report a delayed write error.
  if (::close(fd) != 0) ok = false;
  if (ok) file.state = HeldFile::State::kWrittenOut;
  return ok;
}

bool WorkFiles::WriteOut(const std::filesystem::path& path) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if ((*it)->path != path) continue;
    if (!WriteOut(**it)) return false;
    held_.erase(it);
    return true;
  }
  // A path not held has nothing pending, which counts as success.
  return true;
}

void WorkFiles::WriteOutDirectory(const std::filesystem::path& directory) {
  for (auto it = held_.begin(); it != held_.end();) {
    if ((*it)->path.parent_path() == directory && WriteOut(**it)) {
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkFiles::WriteOutAll() noexcept {
  for (auto it = held_.begin(); it != held_.end();) {
    if (WriteOut(**it)) {
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
}

WorkFiles::Aware::Aware() { ++aware_depth; }
WorkFiles::Aware::~Aware() { --aware_depth; }
bool WorkFiles::aware() { return aware_depth > 0; }

}  // namespace quillar
