#include "platform/host/kept_archives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/interfaces/failure.h"
#include "platform/shell/file_transfer.h"

namespace quillar {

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

const std::filesystem::path& KeptArchives::Folder(const std::filesystem::path& directory) {
  for (const auto& [where, folder] : folders_) {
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
      folders_.emplace_back(directory, std::move(folder));
      return folders_.back().second;
    }
    if (errno != EEXIST || attempt >= 1000) {
      throw Failure("cannot create " + folder.string() + ": " + DescribeError(errno));
    }
  }
}

std::string KeptArchives::Keep(const std::filesystem::path& host, std::string_view name) {
  const std::filesystem::path& folder = Folder(host.parent_path());
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::filesystem::path destination = folder / host.filename();
    if (attempt > 1) destination += "-" + std::to_string(attempt);
    // A rename that replaces nothing; never a copy: the folder is on the file's own file
    // system.
    std::string error;
    const PlaceResult result = RenameFileNoReplace(host, destination, error);
    if (result == PlaceResult::kOk) return destination.string();
    if (result == PlaceResult::kFailed) {
      throw Failure("cannot keep " + std::string(name) + " in " + folder.string() + ": " + error);
    }
  }
  throw Failure("cannot keep " + std::string(name) + ": no free name in " + folder.string());
}

}  // namespace quillar
