/*
 * Makes every wait for the disk inside the Start calls, on the calling thread: the flush they
 * return is 0, already ended, and a failure is thrown there, not by FinishFlush.
 */
#include "platform/interfaces/disk_shortcuts.h"

namespace quillar {

DiskFlush PlainDiskShortcuts::StartFlushChannel(int channel) {
  platform_.FlushChannel(channel, /*to_disk=*/true);
  return 0;
}

DiskFlush PlainDiskShortcuts::StartFlushChannelAfter(int channel, std::string_view own_file) {
  // Comes before the channel's flush: when it throws, the channel is not flushed, so its data is
  // not sent ahead of the file.
  platform_.SyncOwnFile(own_file);
  return StartFlushChannel(channel);
}

DiskFlush PlainDiskShortcuts::StartAppendOwnLine(std::string_view file, std::string_view line) {
  platform_.AppendOwnLine(file, line);
  return 0;
}

bool PlainDiskShortcuts::FlushEnded(DiskFlush flush) {
  (void)flush;
  return true;
}

void PlainDiskShortcuts::FinishFlush(DiskFlush flush) { (void)flush; }

bool PlainDiskShortcuts::SurelyFits(int channel, std::uint64_t more_bytes) {
  (void)channel;
  (void)more_bytes;
  return false;
}

std::optional<std::vector<std::string>> PlainDiskShortcuts::SelectLines(
    std::string_view name, const FileIdentity& identity, const LineBatchFilter& keep) {
  (void)name;
  (void)identity;
  (void)keep;
  return std::nullopt;
}

}  // namespace quillar
