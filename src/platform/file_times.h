#pragma once

#include <time.h>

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

/// True when any change made after a read that began at `start` gets a later time than
/// `last_change`, the latest time the file showed before the read, so that it shows.
/// A later change is stamped from the coarse clock at least as late as it stood when the
/// read began, cut to the file system's granularity. A time with digits below the
/// millisecond comes from a file system finer than that, so the coarse clock a millisecond
/// past the time is enough. Any other time waits out the settle margin.
inline bool LaterChangesShow(std::int64_t last_change, const ReadStart& start) {
  constexpr std::int64_t kMillisecond = 1'000'000;
  if (last_change % kMillisecond != 0 && start.coarse - last_change > kMillisecond) return true;
  return start.fine - last_change > kSettleMarginNs;
}

}  // namespace quillar
