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

}  // namespace quillar
