#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces/disk_shortcuts.h"
#include "support/fake_platform.h"

namespace quillar {

/// The run's shortcuts over a `FakePlatform`: its waits for the disk can be held back, so
/// that a test sees what the run does while they go on; what surely fits is the fake's
/// `disk_free`. Their flushes show in the fake's `Flushes` and `DiskEvents`. No file is
/// scanned but through its channel, as without shortcuts.
class FakeDiskShortcuts : public PlainDiskShortcuts {
 public:
  explicit FakeDiskShortcuts(FakePlatform& fake) : PlainDiskShortcuts(fake), fake_(fake) {}

  DiskFlush StartFlushChannel(int channel) override;
  /// The own file synced on the fake first, then as `StartFlushChannel`.
  DiskFlush StartFlushChannelAfter(int channel, std::string_view own_file) override;
  DiskFlush StartAppendOwnLine(std::string_view file, std::string_view line) override;
  bool FlushEnded(DiskFlush flush) override;
  void FinishFlush(DiskFlush flush) override;
  /// Within the fake's `disk_free`, when set.
  bool SurelyFits(int channel, std::uint64_t more_bytes) override;

  /// While true, a wait for the disk started (`StartFlushChannel`, `StartAppendOwnLine`)
  /// does not end by itself: only `EndDiskFlushes` or a `FinishFlush` (a wait) ends it. A
  /// failure set with the fake's `FailOn` ("FlushChannel", "AppendOwnLine") shows at its end.
  bool hold_disk_flushes = false;
  /// Ends every wait for the disk started.
  void EndDiskFlushes();
  /// How many waits for the disk were finished while still held: the caller waited.
  int flushes_waited_for() const { return flushes_waited_for_; }

 private:
  struct PendingFlush {
    std::string name;
    bool ended = false;
    std::optional<std::string> failure;
  };
  DiskFlush StartDiskFlush(std::string name, const char* operation);

  FakePlatform& fake_;
  std::map<DiskFlush, PendingFlush> disk_flushes_;
  DiskFlush next_flush_ = 1;
  int flushes_waited_for_ = 0;
};

}  // namespace quillar
