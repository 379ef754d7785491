/*
 * Tells from stat results alone whether a file is still the one read before, and whether its last
 * change lies far enough behind the real-time clock.
 */
#include "platform/archivers/file_stamp.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "platform/file_times.h"

namespace quillar {

bool SameFileStamp(const struct stat& status, const struct stat& read_from) {
  return S_ISREG(status.st_mode) && status.st_dev == read_from.st_dev &&
         status.st_ino == read_from.st_ino && status.st_size == read_from.st_size &&
         Nanoseconds(status.st_mtim) == Nanoseconds(read_from.st_mtim) &&
         Nanoseconds(status.st_ctim) == Nanoseconds(read_from.st_ctim);
}

bool StampSettled(const struct stat& read_from) {
  struct timespec clock {};
  clock_gettime(CLOCK_REALTIME, &clock);
  // Setting a modification time back still updates the change time, so the later one counts.
  const std::int64_t changed =
      std::max(Nanoseconds(read_from.st_mtim), Nanoseconds(read_from.st_ctim));
  return Nanoseconds(clock) - changed > kSettleMarginNs;
}

}  // namespace quillar
