#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/interfaces/change_watch.h"
#include "platform/process/fd.h"

namespace quillar {

/// Watches the entry of one DOS name in a host directory through inotify: `Unchanged` reads
/// the events queued since it was last asked instead of looking at the file. The kernel
/// queues an event within the call that changes the file, so a change completed before
/// `Unchanged` is always seen by it. Events of any host name that the DOS name matches
/// count (FILE.IDX, file.idx, its lower-case twin), and so do the file's own events through
/// another link. The watch gives up for good (always "may have changed") when the directory
/// goes or the queue overflows.
class EntryWatch final : public ChangeWatch {
 public:
  /// A watch of `dos_name` (a plain 8.3 name) in `directory`; nothing where inotify cannot
  /// be had or would miss changes (a file system of another machine, where the changes of
  /// other hosts queue no event).
  static std::unique_ptr<ChangeWatch> For(const std::filesystem::path& directory,
                                          std::string_view dos_name);

  bool Unchanged() override;

 private:
  EntryWatch(Fd fd, int directory_watch, std::filesystem::path directory, std::string dos_name);
  // Watches the file of host name `name` itself, for changes through its other links.
  void WatchFile(std::string_view name);
  bool Matches(std::string_view host_name) const;

  Fd fd_;
  int directory_watch_;
  std::filesystem::path directory_;
  std::string dos_name_;  // upper case
  bool asked_ = false;
  bool lost_ = false;
};

}  // namespace quillar
