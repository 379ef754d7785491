#include "platform/host/entry_watch.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quillar {

namespace {

// The directory's own events, and those of its entries that can change what a name holds.
constexpr std::uint32_t kDirectoryEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                           IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A file's own events, whichever link changed it.
constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems whose every change passes through this kernel, so queues an event.
bool LocalFileSystem(const std::filesystem::path& directory) {
  struct statfs status {};
  if (statfs(directory.c_str(), &status) != 0) return false;
  switch (static_cast<unsigned long>(status.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Lower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::unique_ptr<ChangeWatch> EntryWatch::For(const std::filesystem::path& directory,
                                             std::string_view dos_name) {
  if (!LocalFileSystem(directory)) return nullptr;
  Fd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd.valid()) return nullptr;
  const int watch = inotify_add_watch(fd.get(), directory.c_str(), kDirectoryEvents);
  if (watch < 0) return nullptr;
  std::string upper;
  for (const char c : dos_name) upper += Upper(c);
  std::unique_ptr<EntryWatch> entry(
      new EntryWatch(std::move(fd), watch, directory, std::move(upper)));
  // The file's usual host names; another one is watched once an event names it.
  entry->WatchFile(entry->dos_name_);
  entry->WatchFile(Lower(entry->dos_name_));
  return entry;
}

EntryWatch::EntryWatch(Fd fd, int directory_watch, std::filesystem::path directory,
                       std::string dos_name)
    : fd_(std::move(fd)),
      directory_watch_(directory_watch),
      directory_(std::move(directory)),
      dos_name_(std::move(dos_name)) {}

void EntryWatch::WatchFile(std::string_view name) {
  // A name that is not there, or not a file, is seen through the directory's events.
  (void)inotify_add_watch(fd_.get(), (directory_ / std::string(name)).c_str(), kFileEvents);
}

bool EntryWatch::Matches(std::string_view host_name) const {
  if (host_name.size() != dos_name_.size()) return false;
  for (std::size_t i = 0; i < host_name.size(); ++i) {
    if (Upper(host_name[i]) != dos_name_[i]) return false;
  }
  return true;
}

bool EntryWatch::Unchanged() {
  if (lost_) return false;
  bool unchanged = asked_;
  asked_ = true;
  alignas(inotify_event) std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t got = read(fd_.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return unchanged;
    if (got <= 0) {
      lost_ = true;
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const std::string_view name =
          event.len == 0 ? std::string_view() : std::string_view(buffer.data() + at + sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0 ||
          (event.wd == directory_watch_ &&
           (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0)) {
        lost_ = true;
        return false;
      }
      if (event.wd != directory_watch_) {
        unchanged = false;  // the file itself, through any of its links
      } else if (Matches(name)) {
        unchanged = false;
        if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) WatchFile(name);
      }
    }
  }
}

}  // namespace quillar
