#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces/line_batch_filter.h"
#include "platform/interfaces/platform.h"

namespace quillar {

/// A wait for the disk started by `DiskShortcuts::StartFlushChannel` or
/// `DiskShortcuts::StartAppendOwnLine`; 0 stands for one that has ended already.
using DiskFlush = std::uint64_t;

/// What the run's own objects (its copy of FILE.IDX, its logs) take from the host beyond the
/// steps' DOS services, for the shortcuts only: waits for the disk taken off the run's path,
/// whether a write put off for later surely fits, a fast scan of a large index, and the
/// program's own folder made ahead. The main hands the host's to the driver, which hands it
/// to those objects; without it they take `PlainDiskShortcuts`, which does each thing at once
/// through the platform. Every operation either succeeds or throws `Failure`.
class DiskShortcuts {
 public:
  virtual ~DiskShortcuts() = default;

  /// As `Platform::FlushChannel` with `to_disk`, but only the handing over is waited for:
  /// the wait for the disk goes on while the run does. Throws when the data cannot be
  /// handed over.
  virtual DiskFlush StartFlushChannel(int channel) = 0;
  /// As `StartFlushChannel`, the program's own file `own_file` (`Platform::SyncOwnFile`)
  /// sent to the disk first, on the same way: the channel's data is sent there only once the
  /// file has arrived, and not when it could not. Throws when the data cannot be handed over.
  virtual DiskFlush StartFlushChannelAfter(int channel, std::string_view own_file) = 0;
  /// As `Platform::AppendOwnLine`, but only the writing is waited for, not the disk.
  virtual DiskFlush StartAppendOwnLine(std::string_view file, std::string_view line) = 0;
  /// True when the flush has ended, well or not; never waits.
  virtual bool FlushEnded(DiskFlush flush) = 0;
  /// Waits until the flush has ended; throws its failure when the data did not reach the
  /// disk. Each flush is finished once.
  virtual void FinishFlush(DiskFlush flush) = 0;

  /// True when `more_bytes` written behind what the channel (open for writing) holds would
  /// surely fit: within the file size limit and with room to spare on the file system.
  /// False when in doubt; then a write put off for later must be made now.
  virtual bool SurelyFits(int channel, std::uint64_t more_bytes) = 0;

  /// The lines of a text file that `keep` selects, offered to it in batches and read on
  /// several threads at once; `keep` runs on them and must only read what nobody changes
  /// meanwhile. Nothing when the file is not `identity` any more, is not whole CR LF lines of
  /// plain characters, or cannot be read so: the caller then reads it through a channel,
  /// which tells what is wrong.
  virtual std::optional<std::vector<std::string>> SelectLines(std::string_view name,
                                                              const FileIdentity& identity,
                                                              const LineBatchFilter& keep) = 0;

  /// Makes the program's own folder (".quillar") now when it is missing, so that the first
  /// line written there later does not change the working directory in the middle of the
  /// run (a changed directory's names are read again for a while). Failures are left to
  /// that first write.
  virtual void PrepareOwnFolder() = 0;
};

/// The shortcuts not taken: every flush is waited for at once through the platform, nothing
/// surely fits, no file is scanned but through its channel, no folder is made ahead. For a
/// platform without a disk of its own (a test's fake) and for a run without the host's.
class PlainDiskShortcuts : public DiskShortcuts {
 public:
  explicit PlainDiskShortcuts(Platform& platform) : platform_(platform) {}

  DiskFlush StartFlushChannel(int channel) override;
  DiskFlush StartFlushChannelAfter(int channel, std::string_view own_file) override;
  DiskFlush StartAppendOwnLine(std::string_view file, std::string_view line) override;
  bool FlushEnded(DiskFlush flush) override;
  void FinishFlush(DiskFlush flush) override;
  bool SurelyFits(int channel, std::uint64_t more_bytes) override;
  std::optional<std::vector<std::string>> SelectLines(std::string_view name,
                                                      const FileIdentity& identity,
                                                      const LineBatchFilter& keep) override;
  void PrepareOwnFolder() override {}

 private:
  Platform& platform_;
};

}  // namespace quillar
