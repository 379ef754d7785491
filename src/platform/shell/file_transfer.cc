/*
 * Copies, moves, renames and compares host files so that an existing destination is not knowingly
 * replaced. A copy is written to a temporary file beside its destination, synced, and then given
 * its name by the same no-replace rename that moves and renames use. A move tries that rename
 * first and falls back to a copy plus removal only when the two paths lie on different file
 * systems. Errors travel up as errno values and become text in the public functions, while a taken
 * name is its own result and sets no text.
 */
#include "platform/shell/file_transfer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/process/fd.h"

namespace quillar {
namespace {

std::string Describe(const char* what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

// A rename or a new name lives in the directory, not in the file, so the directory needs its own
// fsync to survive a power loss. This is best effort: a directory that cannot be opened is passed
// over.
void SyncDirectory(const std::filesystem::path& directory) {
  Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Gives `from` the name `to` unless `to` exists. Falls back to link and unlink where the
// file system has no replace-refusing rename, and to a checked rename where it has no links.
PlaceResult RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                            int& error_number) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return PlaceResult::kOk;
  }
  // The number is saved at once, because any later call may overwrite errno.
  error_number = errno;
  if (error_number == EEXIST) return PlaceResult::kExists;
  // Only these two errors say that the call or its flag is unsupported. Any other, EXDEV among
  // them, is a real answer and goes back to the caller, which may act on it.
  if (error_number != EINVAL && error_number != ENOSYS) return PlaceResult::kFailed;
  // link refuses an existing target by itself, so it keeps the no-replace rule without a separate
  // test.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return PlaceResult::kOk;
  }
  error_number = errno;
  if (error_number == EEXIST) return PlaceResult::kExists;
  if (error_number == EXDEV) return PlaceResult::kFailed;
  struct stat info {};
  // lstat does not follow links, so even a dangling symbolic link counts as a taken name.
  if (::lstat(to.c_str(), &info) == 0) return PlaceResult::kExists;
  if (::rename(from.c_str(), to.c_str()) == 0) return PlaceResult::kOk;
  error_number = errno;
  return PlaceResult::kFailed;
}

// Returns true only at the end of the input. On failure the output may hold part of the data, and
// the caller has to discard it.
bool CopyData(int in, int out, int& error_number) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error_number = errno;
      return false;
    }
    // write may take fewer bytes than it is given, so the rest is offered again from where it
    // stopped. After 40000 of 65536 bytes the next call starts at offset 40000 with 25536 left.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        error_number = errno;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {
  }, sb{};
  // Device and inode together identify a file, since inode numbers repeat across devices. stat
  // follows links, so a symbolic link and its target count as the same file, and a missing path
  // gives false.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool SameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
  const Fd file_a(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file_a.valid()) return false;
  const Fd file_b(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file_b.valid()) return false;
  const int fa = file_a.get();
  const int fb = file_b.get();
  struct stat sa {
  }, sb{};
  // Different sizes settle the question without reading any data.
  bool same = ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) &&
              S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
  // Two names of one inode are equal by definition and skip the reading.
  if (same && !(sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)) {
    static constexpr std::size_t kChunk = 1 << 16;
    std::string da(kChunk, '\0'), db(kChunk, '\0');
    for (;;) {
      ssize_t na = ::read(fa, da.data(), kChunk);
      if (na < 0 && errno == EINTR) continue;
      if (na <= 0) {
        // Reaching the end with every block equal means the same content; a read error counts as
        // different.
        same = na == 0;
        break;
      }
      // Read exactly as much from the second file; a short read there is read on.
      ssize_t nb = 0;
      while (nb < na) {
        ssize_t n = ::read(fb, db.data() + nb, static_cast<std::size_t>(na - nb));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        nb += n;
      }
      // A second file that ended early or failed shows up as a short count. That is tested first,
      // so memcmp sees only bytes that were read.
      if (nb != na || std::memcmp(da.data(), db.data(), static_cast<std::size_t>(na)) != 0) {
        same = false;
        break;
      }
    }
  }
  return same;
}

bool SyncToDisk(const std::filesystem::path& file) {
  const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  const bool synced = ::fsync(fd.get()) == 0;
  SyncDirectory(file.parent_path());
  return synced;
}

PlaceResult CopyFileNoReplace(const std::filesystem::path& source,
                              const std::filesystem::path& destination, std::string& error) {
  struct stat existing {};
  // An early refusal that saves copying the data for nothing. The rename at the end still decides,
  // since the name may be taken in the meantime.
  if (::lstat(destination.c_str(), &existing) == 0) return PlaceResult::kExists;
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    error = Describe("cannot open the source", errno);
    return PlaceResult::kFailed;
  }
  struct stat info {};
  ::fstat(in.get(), &info);
  std::filesystem::path directory = destination.parent_path();
  // The temporary file must be in the destination's directory: the final rename works only within
  // one file system.
  std::string temp = (directory / ".quilcmd-copy-XXXXXX").string();
  Fd out(::mkstemp(temp.data()));
  if (!out.valid()) {
    error = Describe("cannot create a file in the destination directory", errno);
    return PlaceResult::kFailed;
  }
  // Locked while it is written: the clean-up of leftovers of a killed run, which may run in
  // another working directory with the same destination, passes an unfinished copy by.
  ::flock(out.get(), LOCK_EX);
  int error_number = 0;
  bool ok = CopyData(in.get(), out.get(), error_number);
  in.Close();
  // mkstemp creates the file for its owner alone, so the source's permission bits are set here.
  // The times have to follow the last write, which would stamp the current time, and fsync comes
  // last so that it covers both.
  if (ok) {
    ::fchmod(out.get(), info.st_mode & 07777);
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(out.get(), times);
    if (::fsync(out.get()) != 0) {
      error_number = errno;
      ok = false;
    }
  }
  // Close is the left operand, so it runs even after a failure, and testing ok second keeps the
  // first error's number. Some file systems report a failed write only at this point.
  if (out.Close() != 0 && ok) {
    error_number = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = Describe("cannot write the copy", error_number);
    return PlaceResult::kFailed;
  }
  // From here the temporary name is either turned into the destination or removed below.
  PlaceResult placed = RenameNoReplace(temp, destination, error_number);
  if (placed != PlaceResult::kOk) {
    ::unlink(temp.c_str());
    if (placed == PlaceResult::kFailed) error = Describe("cannot name the copy", error_number);
    return placed;
  }
  SyncDirectory(directory);
  return PlaceResult::kOk;
}

PlaceResult RenameFileNoReplace(const std::filesystem::path& source,
                                const std::filesystem::path& destination, std::string& error) {
  int error_number = 0;
  const PlaceResult renamed = RenameNoReplace(source, destination, error_number);
  // The entry is synced only after success; a taken name leaves the error text untouched.
  if (renamed == PlaceResult::kOk) SyncDirectory(destination.parent_path());
  if (renamed == PlaceResult::kFailed) error = Describe("cannot rename", error_number);
  return renamed;
}

PlaceResult MoveFileNoReplace(const std::filesystem::path& source,
                              const std::filesystem::path& destination, std::string& error) {
  int error_number = 0;
  PlaceResult renamed = RenameNoReplace(source, destination, error_number);
  if (renamed == PlaceResult::kOk) {
    SyncDirectory(destination.parent_path());
    return renamed;
  }
  if (renamed == PlaceResult::kExists) return renamed;
  // Only a move across file systems goes on to the copy.
  if (error_number != EXDEV) {
    error = Describe("cannot move", error_number);
    return PlaceResult::kFailed;
  }
  // Another file system: the copy is whole on the disk before the source goes.
  PlaceResult copied = CopyFileNoReplace(source, destination, error);
  if (copied != PlaceResult::kOk) return copied;
  if (::unlink(source.c_str()) != 0) {
    error = Describe("copied, but cannot remove the source", errno);
    return PlaceResult::kFailed;
  }
  // The source's directory is synced last, after the copy is on the disk and its old name is gone.
  SyncDirectory(source.parent_path());
  return PlaceResult::kOk;
}

}  // namespace quillar
