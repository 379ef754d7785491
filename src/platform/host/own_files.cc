/*
 * Reads, appends to and removes the files kept in one folder under the working directory, with
 * symbolic links refused both for the folder and for a file opened in it. Appending goes two ways:
 * `AppendText`, `Sync` and `DuplicateHeld` share a descriptor that `Held` opens once and keeps in
 * `held_`, while `AppendLine` opens, syncs and closes the file for a single line. Text appended
 * through a held descriptor is synced only when `Sync` is called. Readers open the file afresh,
 * and a line counts for them only once its newline is there.
 */
#include "platform/host/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/channels/placed_lines.h"
#include "platform/interfaces/failure.h"
#include "platform/shell/file_transfer.h"

namespace quillar {

namespace {

// Opens the program's own folder without following a link: a link or a file in its place is
// refused, so that nothing the program keeps there is read from or written to elsewhere.
// Nothing when it is missing and `create` is false.
Fd OpenFolder(const std::filesystem::path& folder, bool create) {
  // A folder already there passes as EEXIST, but so does a link or a file of that name; the open
  // below tells them apart.
  if (create && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    const int error_number = errno;
    throw Failure("cannot create " + folder.string() + ": " + DescribeError(error_number),
                  KindOfError(error_number));
  }
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid()) return fd;
  const int error_number = errno;
  // The invalid descriptor is the answer for a missing folder, which callers test before they use
  // it.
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
Fd OpenFile(const Fd& folder, const std::filesystem::path& path, int flags) {
  // Opened relative to the folder's descriptor, so the file comes from the folder that was checked
  // even if its path is replaced meanwhile. Any failure but ELOOP comes back as an invalid
  // descriptor with `errno` left for the caller, who decides whether ENOENT is an error.
  Fd fd(::openat(folder.get(), path.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid() && errno == ELOOP) {
    throw Failure(path.string() + " is a symbolic link: refused, nothing is written through it");
  }
  return fd;
}

[[noreturn]] void ThrowWriteFailure(const std::filesystem::path& path, int error_number) {
  throw Failure("cannot write " + path.string() + ": " + DescribeError(error_number),
                KindOfError(error_number));
}

}  // namespace

OwnFiles::OwnFiles(const std::filesystem::path& working_directory)
    : folder_(working_directory / kOwnFolder) {}

// A missing folder or file gives no lines; other failures throw.
std::vector<std::string> OwnFiles::ReadLines(std::string_view file) {
  const std::filesystem::path path = PathOf(file);
  std::vector<std::string> lines;
  const Fd folder = OpenFolder(folder_, /*create=*/false);
  if (!folder.valid()) return lines;
  const Fd fd = OpenFile(folder, path, O_RDONLY);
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
  // "a\n\nb" gives "a" and an empty line; "b" is left out until its newline is written.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a torn last line is no line
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::uint64_t OwnFiles::ScanLines(std::string_view file, const PlacedLineBatch& take) {
  const std::filesystem::path path = PathOf(file);
  const Fd folder = OpenFolder(folder_, /*create=*/false);
  if (!folder.valid()) return 0;
  const Fd fd = OpenFile(folder, path, O_RDONLY);
  if (!fd.valid()) {
    if (errno == ENOENT) return 0;
    throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
  }
  // `hardware_concurrency` may return 0 when the count is unknown, which becomes one thread; 16
  // becomes 8.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const std::optional<std::uint64_t> whole =
      ScanPlacedLines(fd.get(), static_cast<std::uint64_t>(st.st_size), take, threads);
  if (!whole) throw Failure("cannot read " + path.string() + ": it ended before its size");
  return *whole;
}

// Unlike the line readers, this throws when the folder or file is missing: the caller asks for
// bytes at a known place.
std::string OwnFiles::ReadBytes(std::string_view file, std::uint64_t offset, std::size_t length) {
  const std::filesystem::path path = PathOf(file);
  const Fd folder = OpenFolder(folder_, /*create=*/false);
  const Fd fd = folder.valid() ? OpenFile(folder, path, O_RDONLY) : Fd();
  if (!fd.valid()) throw Failure("cannot read " + path.string() + ": " + DescribeError(errno));
  std::string bytes(length, '\0');
  if (!ReadAllAt(fd.get(), offset, bytes)) {
    const int error_number = errno;
    throw Failure("cannot read " + path.string() + ": " + DescribeError(error_number));
  }
  return bytes;
}

// The first use creates the folder and the file if needed; later uses find the entry by name. The
// reference returned must not be used after `Remove` of the same file, which erases the entry.
OwnFiles::HeldFile& OwnFiles::Held(std::string_view file) {
  for (HeldFile& held : held_) {
    if (held.name == file) return held;
  }
  const std::filesystem::path path = PathOf(file);
  const Fd folder = OpenFolder(folder_, /*create=*/true);
  // With O_APPEND a write lands at the current end, even when `AppendLine` has lengthened the file
  // through a descriptor of its own.
  Fd fd = OpenFile(folder, path, O_WRONLY | O_APPEND | O_CREAT);
  if (!fd.valid()) {
    const int error_number = errno;
    throw Failure("cannot open " + path.string() + ": " + DescribeError(error_number),
                  KindOfError(error_number));
  }
  held_.push_back({std::string(file), std::move(fd)});
  return held_.back();
}

// Writes the text as given: no newline is added, and a torn last line is not closed first as
// `WriteLine` does.
void OwnFiles::AppendText(std::string_view file, std::string_view text) {
  HeldFile& held = Held(file);
  if (!WriteAll(held.fd.get(), text)) {
    const int error_number = errno;
    ThrowWriteFailure(PathOf(file), error_number);
  }
}

void OwnFiles::Sync(std::string_view file) {
  HeldFile& held = Held(file);
  if (::fdatasync(held.fd.get()) != 0) {
    // Taken before `PathOf` builds a path, since that work may change `errno`.
    const int error_number = errno;
    ThrowWriteFailure(PathOf(file), error_number);
  }
}

Fd OwnFiles::DuplicateHeld(std::string_view file) {
  HeldFile& held = Held(file);
  // The duplicate shares the open file with the held descriptor but is closed on its own, so it
  // stays usable after `Remove` drops the held one.
  Fd fd(::fcntl(held.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.valid()) {
    const int error_number = errno;
    throw HostFailure("cannot write " + PathOf(file).string(), error_number);
  }
  return fd;
}

void OwnFiles::Check(const std::vector<std::string_view>& files) {
  const Fd folder = OpenFolder(folder_, /*create=*/false);
  if (!folder.valid()) return;
  for (const std::string_view file : files) {
    const std::filesystem::path path = PathOf(file);
    struct stat st {};
    // The status is the entry's own, not that of a link's target; a name without one is passed
    // over, as the file need not exist yet.
    if (::fstatat(folder.get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      throw Failure(path.string() + " is a symbolic link: refused, nothing is written through it");
    }
    if (!S_ISREG(st.st_mode)) {
      throw Failure(path.string() + " is not a plain file: refused, nothing is written to it");
    }
  }
}

// The held descriptor goes first: were it kept, later appends would reach the unlinked file
// instead of a new one. A file already gone is no error.
void OwnFiles::Remove(std::string_view file) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->name == file) {
      held_.erase(it);
      break;
    }
  }
  const std::filesystem::path path = PathOf(file);
  const Fd folder = OpenFolder(folder_, /*create=*/false);
  if (!folder.valid()) return;
  if (::unlinkat(folder.get(), path.filename().c_str(), 0) != 0 && errno != ENOENT) {
    const int error_number = errno;
    throw Failure("cannot remove " + path.string() + ": " + DescribeError(error_number),
                  KindOfError(error_number));
  }
}

void OwnFiles::PrepareFolder() {
  // An error (a read-only directory, a file of that name) is met again, and reported, by the
  // first write.
  (void)::mkdir(folder_.c_str(), 0777);
}

OwnFiles::LineWritten OwnFiles::WriteLine(std::string_view file, std::string_view line) {
  LineWritten written;
  written.path = PathOf(file);
  const Fd folder_fd = OpenFolder(folder_, /*create=*/true);
  const std::filesystem::path& path = written.path;
  auto fail = [&](const char* what) {
    const int error_number = errno;
    throw Failure(
        std::string("cannot ") + what + " " + path.string() + ": " + DescribeError(error_number),
        KindOfError(error_number));
  };
  // Read access is needed as well, for the look at the last byte below.
  written.fd = OpenFile(folder_fd, path, O_RDWR | O_APPEND | O_CREAT);
  if (!written.fd.valid()) fail("open");
  std::string text;
  // A line cut short by a kill stays a line of its own, never the start of this one.
  struct stat st {};
  // Stays a newline when the file is empty or cannot be looked at, so nothing is put in front. For
  // a file holding "ab\ncd", `last` is 'd' and the line "ef" is written as "\nef\n", giving the
  // lines "ab", "cd" and "ef".
  char last = '\n';
  if (::fstat(written.fd.get(), &st) == 0 && st.st_size > 0 &&
      ::pread(written.fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
    text += '\n';
  }
  text.append(line);
  text += '\n';
  if (!WriteAll(written.fd.get(), text)) fail("write");
  // The size was taken before the write, so a file that existed but was empty counts as created
  // too.
  written.created = st.st_size == 0;
  return written;
}

void OwnFiles::AppendLine(std::string_view file, std::string_view line) {
  LineWritten written = WriteLine(file, line);
  // The line's data is synced before the name, and `AppendLine` returns only after both.
  if (::fdatasync(written.fd.get()) != 0) ThrowWriteFailure(written.path, errno);
  written.fd.Close();
  // A new file: its name reaches the disk as well.
  if (written.created) SyncToDisk(written.path);
}

}  // namespace quillar
