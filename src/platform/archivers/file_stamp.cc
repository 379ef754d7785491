#include "platform/archivers/file_stamp.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace quillar {
namespace {

// A change within this long of the reading might not show in the times yet (they tick in
// the kernel's coarse clock): such a file is not kept.
constexpr std::int64_t kSettleMarginNs = 20'000'000;

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

bool SameFileStamp(const struct stat& status, const struct stat& read_from) {
  return S_ISREG(status.st_mode) && status.st_dev == read_from.st_dev &&
         status.st_ino == read_from.st_ino && status.st_size == read_from.st_size &&
         Nanoseconds(status.st_mtim) == Nanoseconds(read_from.st_mtim) &&
         Nanoseconds(status.st_ctim) == Nanoseconds(read_from.st_ctim);
}

bool StampSettled(const struct stat& read_from) {
  struct timespec clock {};
  clock_gettime(CLOCK_REALTIME, &clock);
  const std::int64_t changed =
      std::max(Nanoseconds(read_from.st_mtim), Nanoseconds(read_from.st_ctim));
  return Nanoseconds(clock) - changed > kSettleMarginNs;
}

}  // namespace quillar
