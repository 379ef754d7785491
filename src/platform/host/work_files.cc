#include "platform/host/work_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/dos/ascii.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;

// A name made by mkstemp or mkdtemp from `prefix` and "XXXXXX".
bool IsWorkName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size())) {
    const bool alnum = IsAsciiLetter(c) || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// An unfinished copy goes only when nobody holds its lock: a run in another working
// directory may be writing it into the same destination right now.
bool RemoveUnlockedFile(const fs::path& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat st {};
  return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0;
}

}  // namespace

DirectoryLock::Outcome DirectoryLock::Take(const fs::path& directory, std::string& reason) {
  if (fd_.valid()) return Outcome::kLocked;
  // Close-on-exec: a child that outlived the run must not keep the directory locked.
  Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) {
    reason = DescribeError(errno);
    return Outcome::kUnavailable;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) return Outcome::kTaken;
    reason = DescribeError(error);
    return Outcome::kUnavailable;
  }
  fd_ = std::move(fd);
  return Outcome::kLocked;
}

int RemoveStaleWorkFiles(const fs::path& directory, bool working_directory) {
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    const fs::file_status status = it->symlink_status(ignored);
    if (IsWorkName(name, ".quilcmd-copy-")) {
      if (fs::is_regular_file(status) && RemoveUnlockedFile(it->path())) ++removed;
    } else if (working_directory && IsWorkName(name, ".quillar-")) {
      // Hidden staging of the archivers; the folder ".quillar" itself never matches.
      if (fs::is_directory(status) || fs::is_regular_file(status)) {
        if (fs::remove_all(it->path(), ignored) > 0 && !ignored) ++removed;
      }
    }
  }
  return removed;
}

}  // namespace quillar
