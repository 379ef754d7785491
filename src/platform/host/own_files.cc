// The host platform's own files: the copies it checks, the lines it keeps under ".quillar"
// and the archives it keeps aside there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/channels/placed_lines.h"
#include "platform/host/host_platform.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"
#include "platform/shell/file_transfer.h"

namespace quillar {

std::optional<std::string> HostPlatform::ConfirmCopy(std::string_view original,
                                                     std::string_view copy) {
  const std::optional<std::filesystem::path> from = fs_.Resolve(original, cwd_);
  const std::optional<std::filesystem::path> to = fs_.Resolve(copy, cwd_);
  if (!to) return "no copy " + std::string(copy) + " was made";
  if (!from || !SameContent(*from, *to)) {
    return "the copy " + std::string(copy) + " differs from " + std::string(original);
  }
  if (!SyncToDisk(*to)) return "the copy " + std::string(copy) + " cannot be written to the disk";
  return std::nullopt;
}

namespace {

// Opens the program's own folder without following a link: a link or a file in its place is
// refused, so that nothing the program keeps there is read from or written to elsewhere.
// Nothing when it is missing and `create` is false.
Fd OwnFolder(const std::filesystem::path& folder, bool create) {
  if (create && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    const int error_number = errno;
    throw Failure("cannot create " + folder.string() + ": " + DescribeError(error_number),
                  KindOfError(error_number));
  }
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid()) return fd;
  const int error_number = errno;
  if (error_number == ENOENT && !create) return fd;
  if (error_number == ELOOP || error_number == ENOTDIR) {
    throw Failure(folder.string() +
                  " is not a folder of this program's own (a link or a file): "
                  "refused, nothing is written through it");
  }
  throw Failure("cannot open " + folder.string() + ": " + DescribeError(error_number),
                KindOfError(error_number));
}

// Opens a file in that folder without following a link.
Fd OwnFile(const Fd& folder, const std::filesystem::path& path, int flags) {
  Fd fd(::openat(folder.get(), path.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid() && errno == ELOOP) {
    throw Failure(path.string() + " is a symbolic link: refused, nothing is written through it");
  }
  return fd;
}

}  // namespace

std::vector<std::string> HostPlatform::ReadOwnLines(std::string_view file) {
  const std::filesystem::path path = cwd_ / kOwnFolder / std::string(file);
  std::vector<std::string> lines;
  const Fd folder = OwnFolder(cwd_ / kOwnFolder, /*create=*/false);
  if (!folder.valid()) return lines;
  const Fd fd = OwnFile(folder, path, O_RDONLY);
  if (!fd.valid()) {
    if (errno == ENOENT) return lines;
    throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a torn last line is no line
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::uint64_t HostPlatform::ScanOwnLines(std::string_view file, const PlacedLineBatch& take) {
  const std::filesystem::path path = cwd_ / kOwnFolder / std::string(file);
  const Fd folder = OwnFolder(cwd_ / kOwnFolder, /*create=*/false);
  if (!folder.valid()) return 0;
  const Fd fd = OwnFile(folder, path, O_RDONLY);
  if (!fd.valid()) {
    if (errno == ENOENT) return 0;
    throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
  }
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const std::optional<std::uint64_t> whole =
      ScanPlacedLines(fd.get(), static_cast<std::uint64_t>(st.st_size), take, threads);
  if (!whole) throw Failure("cannot read " + path.string() + ": it ended before its size");
  return *whole;
}

std::string HostPlatform::ReadOwnBytes(std::string_view file, std::uint64_t offset,
                                       std::size_t length) {
  const std::filesystem::path path = cwd_ / kOwnFolder / std::string(file);
  const Fd folder = OwnFolder(cwd_ / kOwnFolder, /*create=*/false);
  const Fd fd = folder.valid() ? OwnFile(folder, path, O_RDONLY) : Fd();
  if (!fd.valid()) throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n =
        ::pread(fd.get(), bytes.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

HostPlatform::HeldOwnFile& HostPlatform::HeldOwn(std::string_view file) {
  for (HeldOwnFile& held : held_own_) {
    if (held.name == file) return held;
  }
  const std::filesystem::path path = cwd_ / kOwnFolder / std::string(file);
  const Fd folder = OwnFolder(cwd_ / kOwnFolder, /*create=*/true);
  Fd fd = OwnFile(folder, path, O_WRONLY | O_APPEND | O_CREAT);
  if (!fd.valid()) {
    const int error_number = errno;
    throw Failure("cannot open " + path.string() + ": " + DescribeError(error_number),
                  KindOfError(error_number));
  }
  held_own_.push_back({std::string(file), std::move(fd)});
  return held_own_.back();
}

void HostPlatform::AppendOwnText(std::string_view file, std::string_view text) {
  HeldOwnFile& held = HeldOwn(file);
  if (!WriteAll(held.fd.get(), text)) {
    const int error_number = errno;
    throw Failure("cannot write " + (cwd_ / kOwnFolder / std::string(file)).string() + ": " +
                      DescribeError(error_number),
                  KindOfError(error_number));
  }
}

void HostPlatform::SyncOwnFile(std::string_view file) {
  HeldOwnFile& held = HeldOwn(file);
  if (::fdatasync(held.fd.get()) != 0) {
    const int error_number = errno;
    throw Failure("cannot write " + (cwd_ / kOwnFolder / std::string(file)).string() + ": " +
                      DescribeError(error_number),
                  KindOfError(error_number));
  }
}

void HostPlatform::CheckOwnFiles(const std::vector<std::string_view>& files) {
  const Fd folder = OwnFolder(cwd_ / kOwnFolder, /*create=*/false);
  if (!folder.valid()) return;
  for (const std::string_view file : files) {
    const std::filesystem::path path = cwd_ / kOwnFolder / std::string(file);
    struct stat st {};
    if (::fstatat(folder.get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      throw Failure(path.string() + " is a symbolic link: refused, nothing is written through it");
    }
    if (!S_ISREG(st.st_mode)) {
      throw Failure(path.string() + " is not a plain file: refused, nothing is written to it");
    }
  }
}

void HostPlatform::RemoveOwnFile(std::string_view file) {
  for (auto it = held_own_.begin(); it != held_own_.end(); ++it) {
    if (it->name == file) {
      held_own_.erase(it);
      break;
    }
  }
  const std::filesystem::path path = cwd_ / kOwnFolder / std::string(file);
  const Fd folder = OwnFolder(cwd_ / kOwnFolder, /*create=*/false);
  if (!folder.valid()) return;
  if (::unlinkat(folder.get(), path.filename().c_str(), 0) != 0 && errno != ENOENT) {
    const int error_number = errno;
    throw Failure("cannot remove " + path.string() + ": " + DescribeError(error_number),
                  KindOfError(error_number));
  }
}

std::optional<std::string> HostPlatform::ReadFileBytes(std::string_view name, std::uint64_t offset,
                                                       std::uint64_t length) {
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  if (!host) return std::nullopt;
  const Fd fd(::open(host->c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    throw Failure("cannot read " + std::string(name) + ": " + DescribeError(errno));
  }
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n =
        ::pread(fd.get(), bytes.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure("cannot read " + std::string(name) + ": " + DescribeError(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

void HostPlatform::PrepareOwnFolder() {
  // An error (a read-only directory, a file of that name) is met again, and reported, by the
  // first write.
  (void)::mkdir((cwd_ / kOwnFolder).c_str(), 0777);
}

HostPlatform::OwnLineWritten HostPlatform::WriteOwnLine(std::string_view file,
                                                        std::string_view line) {
  const std::filesystem::path folder = cwd_ / kOwnFolder;
  OwnLineWritten written;
  written.path = folder / std::string(file);
  const Fd folder_fd = OwnFolder(folder, /*create=*/true);
  const std::filesystem::path& path = written.path;
  auto fail = [&](const char* what) {
    const int error_number = errno;
    throw Failure(
        std::string("cannot ") + what + " " + path.string() + ": " + DescribeError(error_number),
        KindOfError(error_number));
  };
  written.fd = OwnFile(folder_fd, path, O_RDWR | O_APPEND | O_CREAT);
  if (!written.fd.valid()) fail("open");
  std::string text;
  // A line cut short by a kill stays a line of its own, never the start of this one.
  struct stat st {};
  char last = '\n';
  if (::fstat(written.fd.get(), &st) == 0 && st.st_size > 0 &&
      ::pread(written.fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
    text += '\n';
  }
  text.append(line);
  text += '\n';
  if (!WriteAll(written.fd.get(), text)) fail("write");
  written.created = st.st_size == 0;
  return written;
}

void HostPlatform::AppendOwnLine(std::string_view file, std::string_view line) {
  OwnLineWritten written = WriteOwnLine(file, line);
  if (::fdatasync(written.fd.get()) != 0) {
    const int error_number = errno;
    throw Failure("cannot write " + written.path.string() + ": " + DescribeError(error_number),
                  KindOfError(error_number));
  }
  written.fd.Close();
  // A new file: its name reaches the disk as well.
  if (written.created) SyncToDisk(written.path);
}

namespace {

// Makes a folder, or takes the one there when it is a folder (never a link to one).
bool MakeFolder(const std::filesystem::path& folder, std::string& error) {
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  const int error_number = errno;
  struct stat st {};
  if (error_number == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return true;
  }
  error = error_number == EEXIST ? "it is not a folder" : DescribeError(error_number);
  return false;
}

}  // namespace

const std::filesystem::path& HostPlatform::KeepFolder(const std::filesystem::path& directory) {
  for (const auto& [where, folder] : keep_folders_) {
    if (where == directory) return folder;
  }
  // A hidden folder of the directory the archive lies in, so that keeping it is a rename on
  // its own file system; in it one folder per run, named by its start and the process.
  const std::filesystem::path base = directory / kKeptFolder;
  std::string error;
  if (!MakeFolder(base, error)) throw Failure("cannot create " + base.string() + ": " + error);
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string name = std::string(stamp) + "-" + std::to_string(::getpid());
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path folder =
        base / (attempt == 1 ? name : name + "-" + std::to_string(attempt));
    if (::mkdir(folder.c_str(), 0777) == 0) {
      SyncToDisk(folder);
      keep_folders_.emplace_back(directory, std::move(folder));
      return keep_folders_.back().second;
    }
    if (errno != EEXIST || attempt >= 1000) {
      throw Failure("cannot create " + folder.string() + ": " + DescribeError(errno));
    }
  }
}

std::string HostPlatform::KeepAside(std::string_view name) {
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  if (!host) throw Failure("cannot keep " + std::string(name) + ": it is not there");
  const std::filesystem::path& folder = KeepFolder(host->parent_path());
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::filesystem::path destination = folder / host->filename();
    if (attempt > 1) destination += "-" + std::to_string(attempt);
    // A rename that replaces nothing; never a copy: the folder is on the file's own file
    // system.
    std::string error;
    const PlaceResult result = RenameFileNoReplace(*host, destination, error);
    if (result == PlaceResult::kOk) return destination.string();
    if (result == PlaceResult::kFailed) {
      throw Failure("cannot keep " + std::string(name) + " in " + folder.string() + ": " + error);
    }
  }
  throw Failure("cannot keep " + std::string(name) + ": no free name in " + folder.string());
}

}  // namespace quillar
