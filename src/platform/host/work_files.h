#pragma once

#include <filesystem>
#include <string>

#include "platform/process/fd.h"

namespace quillar {

/// An exclusive lock on a directory, held through a descriptor of the directory itself: it
/// leaves no file behind, and the kernel lets it go when the process ends, however it ends.
class DirectoryLock {
 public:
  enum class Outcome { kLocked, kTaken, kUnavailable };

  DirectoryLock() = default;

  /// Takes the lock without waiting. kTaken: another process holds it. kUnavailable: the
  /// directory cannot be opened or the file system has no locks; `reason` says why.
  Outcome Take(const std::filesystem::path& directory, std::string& reason);

 private:
  Fd fd_;  // held open to the end of the run: the lock goes with it
};

/// Removes what an earlier run that was killed left of its own work in `directory`: the
/// interpreter's unfinished copies (".quilcmd-copy-" and six characters) that no process
/// is still writing, and, with `working_directory`, the archivers' hidden staging files and
/// folders (".quillar-" and six characters). Nothing else is touched; a name that cannot be
/// removed stays. Returns how many entries went.
int RemoveStaleWorkFiles(const std::filesystem::path& directory, bool working_directory);

}  // namespace quillar
