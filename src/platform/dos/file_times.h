#pragma once

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace quillar {

/// A file time as nanoseconds since the epoch.
inline std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

/// How long a change may take to show in a file's or directory's times: they tick in the
/// kernel's coarse clock, a few milliseconds at most behind. What was read within this long
/// of the last change could miss a later change stamped with the same time.
inline constexpr std::int64_t kSettleMarginNs = 20'000'000;

/// The clocks as a read begins: the realtime clock, and the coarse one that the kernel
/// stamps file times with.
struct ReadStart {
  std::int64_t fine = 0;
  std::int64_t coarse = 0;
};

inline ReadStart ReadStartsNow() {
  struct timespec coarse {};
  struct timespec fine {};
  clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
  clock_gettime(CLOCK_REALTIME, &fine);
  return {Nanoseconds(fine), Nanoseconds(coarse)};
}

/// The coarsest step a file system's times could have, judged by a time it gave: a time in
/// whole even seconds may come from one that counts two seconds (FAT), whole seconds from
/// one that counts seconds (ext4 with small inodes, many network mounts), and so on down to
/// the hundredth. Nothing for a time with digits below that: a fine file system's.
inline std::int64_t TimeStepOf(std::int64_t time) {
  constexpr std::int64_t kMillisecond = 1'000'000;
  for (const std::int64_t step :
       {2'000 * kMillisecond, 1'000 * kMillisecond, 100 * kMillisecond, 10 * kMillisecond}) {
    if (time % step == 0) return step;
  }
  return 0;
}

/// True when any change made after a read that began at `start` gets a later time than
/// `last_change`, the latest time the file showed before the read, so that it shows.
/// A later change is stamped from the coarse clock at least as late as it stood when the
/// read began, cut to the file system's step: once that clock is a step past the time (a
/// millisecond on a fine file system), a later change shows. The coarse clock lags the
/// realtime one by less than the settle margin, so the realtime clock a step and the margin
/// past the time is enough too.
inline bool LaterChangesShow(std::int64_t last_change, const ReadStart& start) {
  constexpr std::int64_t kMillisecond = 1'000'000;
  const std::int64_t step = TimeStepOf(last_change);
  if (start.coarse - last_change > std::max(step, kMillisecond)) return true;
  return start.fine - last_change > step + kSettleMarginNs;
}

/// What a cache keeps of a file or a directory to know it unchanged: its device and inode,
/// its size, and its modification and change times to the nanosecond. Every cache of the
/// run (directory views, archives, ARJ listings, verdicts made ahead) compares these.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;

  static FileStamp Of(const struct ::stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_size), Nanoseconds(status.st_mtim),
            Nanoseconds(status.st_ctim)};
  }
  /// True when what was read of the file from `start` on may be kept: any later change
  /// shows in these times. When in doubt, false: the file is read again at its next use.
  bool SettledFor(const ReadStart& start) const {
    return LaterChangesShow(std::max(modified_ns, changed_ns), start);
  }
};

}  // namespace quillar
