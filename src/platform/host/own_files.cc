// The host platform's own files: the copies it checks, the lines it keeps under ".quillar"
// and the archives it keeps aside there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/failure.h"
#include "platform/fd.h"
#include "platform/host/host_platform.h"
#include "platform/shell/file_transfer.h"

namespace quillar {

// Returns nothing when the copy is proved, otherwise a sentence saying what is wrong. The checks
// run from cheap to costly: the copy exists, its content matches, its bytes reach the disk.
std::optional<std::string> HostPlatform::ConfirmCopy(std::string_view original,
                                                     std::string_view copy) {
  const std::optional<std::filesystem::path> from = fs_.Resolve(original, cwd_);
  const std::optional<std::filesystem::path> to = fs_.Resolve(copy, cwd_);
  if (!to) return "no copy " + std::string(copy) + " was made";
  // A missing original is reported as a difference, since there is nothing left to compare the
  // copy with.
  if (!from || !SameContent(*from, *to)) {
    return "the copy " + std::string(copy) + " differs from " + std::string(original);
  }
  // The sync comes last, so success means the copy is both equal and written out, not merely
  // present in the page cache.
  if (!SyncToDisk(*to)) return "the copy " + std::string(copy) + " cannot be written to the disk";
  return std::nullopt;
}

// Gives the complete lines without their newlines. A file that does not exist yields an empty
// list, while one that exists but cannot be opened throws.
std::vector<std::string> HostPlatform::ReadOwnLines(std::string_view file) {
  const std::filesystem::path path = cwd_ / kOwnFolder / std::string(file);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  if (!in) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return lines;
    throw Failure("cannot read " + path.string());
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  // Each pass starts just after the previous newline: "a\nb\nc" gives "a" and "b", and the
  // unterminated "c" is dropped. An empty file leaves the loop at once.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a torn last line is no line
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void HostPlatform::PrepareOwnFolder() {
  // An error (a read-only directory, a file of that name) is met again, and reported, by the
  // first write.
  (void)::mkdir((cwd_ / kOwnFolder).c_str(), 0777);
}

// Appends the line but leaves the wait for the disk to the caller, who receives the open
// descriptor for it.
HostPlatform::OwnLineWritten HostPlatform::WriteOwnLine(std::string_view file,
                                                        std::string_view line) {
  const std::filesystem::path folder = cwd_ / kOwnFolder;
  OwnLineWritten written;
  written.path = folder / std::string(file);
  const std::filesystem::path& path = written.path;
  auto fail = [&](const char* what) {
    // errno is saved first, because building the message may change it.
    const int error_number = errno;
    throw Failure(
        std::string("cannot ") + what + " " + path.string() + ": " + DescribeError(error_number),
        KindOfError(error_number));
  };
  // A folder that already exists is the usual case and no error.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) fail("create the folder of");
  // Reading is needed as well as appending, for the look at the last byte below.
  written.fd = Fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!written.fd.valid()) fail("open");
  std::string text;
  // A line cut short by a kill stays a line of its own, never the start of this one.
  struct stat st {};
  // Starting from a newline means that an empty file, or a failed look, adds no separator.
  char last = '\n';
  if (::fstat(written.fd.get(), &st) == 0 && st.st_size > 0 &&
      ::pread(written.fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
    text += '\n';
  }
  text.append(line);
  text += '\n';
  if (!WriteAll(written.fd.get(), text)) fail("write");
  // The size was taken before the write, so zero means the file held nothing until this line.
  written.created = st.st_size == 0;
  return written;
}

void HostPlatform::AppendOwnLine(std::string_view file, std::string_view line) {
  OwnLineWritten written = WriteOwnLine(file, line);
  // The line counts as kept only after this succeeds; a failure throws rather than passing for a
  // written record.
  if (::fdatasync(written.fd.get()) != 0) {
    const int error_number = errno;
    throw Failure("cannot write " + written.path.string() + ": " + DescribeError(error_number),
                  KindOfError(error_number));
  }
  written.fd.Close();
  // A new file: its name reaches the disk as well.
  if (written.created) SyncToDisk(written.path);
}

// Creates the folder on the first call and remembers it, so everything kept in one run lands
// together.
const std::filesystem::path& HostPlatform::KeepFolder() {
  if (keep_folder_) return *keep_folder_;
  const std::filesystem::path base = cwd_ / kOwnFolder;
  if (::mkdir(base.c_str(), 0777) != 0 && errno != EEXIST) {
    throw Failure("cannot create " + base.string() + ": " + DescribeError(errno));
  }
  // One folder per run, named by its start and the process, made anew (never one that exists).
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string name = std::string("kept-") + stamp + "-" + std::to_string(::getpid());
  // A name already taken gets a suffix: "kept-...-2" on the second attempt, "-3" on the third.
  // mkdir itself detects the clash, so no other process can slip in between a check and the
  // creation.
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path folder =
        base / (attempt == 1 ? name : name + "-" + std::to_string(attempt));
    if (::mkdir(folder.c_str(), 0777) == 0) {
      SyncToDisk(folder);
      keep_folder_ = folder;
      return *keep_folder_;
    }
    if (errno != EEXIST || attempt >= 1000) {
      throw Failure("cannot create " + folder.string() + ": " + DescribeError(errno));
    }
  }
}

// Moves the file into this run's folder and returns its new path relative to the working
// directory, such as ".quillar/kept-.../A.ZIP".
std::string HostPlatform::KeepAside(std::string_view name) {
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  if (!host) throw Failure("cannot keep " + std::string(name) + ": it is not there");
  // Asked for only once the file is known to exist, so a wrong name leaves no empty folder behind.
  const std::filesystem::path& folder = KeepFolder();
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::filesystem::path destination = folder / host->filename();
    // The number follows the whole file name: a second A.ZIP becomes "A.ZIP-2". The move never
    // replaces a file, so earlier ones stay intact.
    if (attempt > 1) destination += "-" + std::to_string(attempt);
    std::string error;
    const PlaceResult result = MoveFileNoReplace(*host, destination, error);
    if (result == PlaceResult::kOk) {
      return (std::filesystem::path(kOwnFolder) / folder.filename() / destination.filename())
          .string();
    }
    if (result == PlaceResult::kFailed) {
      throw Failure("cannot keep " + std::string(name) + " in " + folder.string() + ": " + error);
    }
  }
  throw Failure("cannot keep " + std::string(name) + ": no free name in " + folder.string());
}

}  // namespace quillar
