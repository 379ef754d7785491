/*
 * Gives the run numbered flushes in place of waits for the disk, and reads a large file's lines
 * outside the channels. A flush takes a descriptor from a channel or an own file and passes it to
 * the flusher, which syncs and closes it; the number returned is later asked about or waited for.
 * Line selection goes ahead only when the opened file is the one the caller identified and no
 * channel has it open.
 */
#include "platform/host/host_disk_shortcuts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "platform/channels/plain_lines.h"
#include "platform/dos/held_files.h"
#include "platform/host/name_identities.h"
#include "platform/process/fd.h"

namespace quillar {

HostDiskShortcuts::HostDiskShortcuts(TextChannels& channels, OwnFiles& own_files, DosFileSystem& fs,
                                     const std::filesystem::path& working_directory)
    : channels_(channels), own_files_(own_files), fs_(fs), cwd_(working_directory) {}

// The data is written at once; the flusher's thread waits for the disk while the run goes on.
DiskFlush HostDiskShortcuts::StartFlushChannel(int channel) {
  auto [fd, name] = channels_.HandOverForDisk(channel);
  if (!fd.valid()) return 0;
  return flusher_.Start(std::move(fd), "cannot write " + name + " to the disk");
}

DiskFlush HostDiskShortcuts::StartFlushChannelAfter(int channel, std::string_view own_file) {
  // The flusher closes each descriptor it is given, so it gets a duplicate here.
  Fd first = own_files_.DuplicateHeld(own_file);
  auto [fd, name] = channels_.HandOverForDisk(channel);
  if (!fd.valid()) {
    // With no channel data to follow it, the own file is synced before returning, and 0 leaves
    // nothing to wait for.
    own_files_.Sync(own_file);
    return 0;
  }
  return flusher_.Start(std::move(fd), "cannot write " + name + " to the disk", {},
                        std::move(first), "cannot write " + own_files_.PathOf(own_file).string());
}

DiskFlush HostDiskShortcuts::StartAppendOwnLine(std::string_view file, std::string_view line) {
  OwnFiles::LineWritten written = own_files_.WriteLine(file, line);
  // Only a new file's name needs its directory synced; an empty path makes the flusher skip that
  // step.
  return flusher_.Start(std::move(written.fd), "cannot write " + written.path.string(),
                        written.created ? written.path.parent_path() : std::filesystem::path());
}

bool HostDiskShortcuts::FlushEnded(DiskFlush flush) { return flush == 0 || flusher_.Ended(flush); }

void HostDiskShortcuts::FinishFlush(DiskFlush flush) {
  // Flush numbers start at 1, so waiting for 0 would never end; nor would finishing one number
  // twice, since the first call forgets it.
  if (flush != 0) flusher_.Finish(flush);
}

bool HostDiskShortcuts::SurelyFits(int channel, std::uint64_t more_bytes) {
  return channels_.SurelyFits(channel, more_bytes);
}

std::optional<std::vector<std::string>> HostDiskShortcuts::SelectLines(
    std::string_view name, const FileIdentity& identity, const LineBatchFilter& keep) {
  HeldFiles::Aware aware(fs_.held_files());
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  // A file held in memory or open on a channel is read through the channels, which know
  // what was written to it.
  if (!host || (fs_.held_files() != nullptr && fs_.held_files()->Holds(*host))) {
    return std::nullopt;
  }
  const Fd fd(open(host->c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The check uses the open descriptor, so a file swapped in under the name after the caller
  // identified it is refused.
  if (FileIdentityOf(st) != identity || channels_.OpenOn(st.st_dev, st.st_ino)) return std::nullopt;
  PlainLineSplit split;
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, and the
  // split's own default stays the upper limit.
  split.threads = std::clamp(std::thread::hardware_concurrency(), 1u, split.threads);
  return SelectPlainLines(fd.get(), identity.size, keep, split);
}

void HostDiskShortcuts::PrepareOwnFolder() { own_files_.PrepareFolder(); }

}  // namespace quillar
