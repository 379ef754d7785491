#pragma once

#include <filesystem>

#include "platform/channels/text_channels.h"
#include "platform/dos/dos_fs.h"
#include "platform/host/disk_flusher.h"
#include "platform/host/own_files.h"
#include "platform/interfaces/disk_shortcuts.h"

namespace quillar {

/// The host's shortcuts for the run's own objects: the waits for the disk go on a thread of
/// their own while the run goes on, what surely fits is asked of the file system, a large
/// text file is scanned on several threads, and the own folder is made ahead.
class HostDiskShortcuts : public DiskShortcuts {
 public:
  /// Everything given outlives it.
  HostDiskShortcuts(TextChannels& channels, OwnFiles& own_files, DosFileSystem& fs,
                    const std::filesystem::path& working_directory);

  DiskFlush StartFlushChannel(int channel) override;
  DiskFlush StartFlushChannelAfter(int channel, std::string_view own_file) override;
  DiskFlush StartAppendOwnLine(std::string_view file, std::string_view line) override;
  bool FlushEnded(DiskFlush flush) override;
  void FinishFlush(DiskFlush flush) override;
  bool SurelyFits(int channel, std::uint64_t more_bytes) override;
  std::optional<std::vector<std::string>> SelectLines(std::string_view name,
                                                      const FileIdentity& identity,
                                                      const LineBatchFilter& keep) override;
  void PrepareOwnFolder() override;

 private:
  TextChannels& channels_;
  OwnFiles& own_files_;
  DosFileSystem& fs_;
  const std::filesystem::path& cwd_;
  // Last, so that it is destroyed first: every flush ends before the rest goes.
  DiskFlusher flusher_;
};

}  // namespace quillar
