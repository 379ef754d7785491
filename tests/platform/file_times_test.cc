#include "platform/dos/file_times.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillar {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(LaterChangesShow, OnceTheFileSystemsStepHasPassedSinceTheChange) {
  // A stamp with digits below the millisecond, as ext4, xfs or tmpfs give.
  constexpr std::int64_t kFine = 1'700'000'000'123'456'789;
  // A stamp in whole hundredths of a second, as exFAT gives.
  constexpr std::int64_t kWhole = 1'700'000'000'120'000'000;
  // Stamps in whole seconds, as ext4 with small inodes and many network mounts give: an odd
  // second comes from a file system that counts seconds, an even one may come from FAT,
  // which counts two.
  constexpr std::int64_t kOddSecond = 1'700'000'001'000'000'000;
  constexpr std::int64_t kEvenSecond = 1'700'000'002'000'000'000;
  constexpr std::int64_t kSecond = 1000 * kMs;
  struct Case {
    const char* name;
    std::int64_t last_change;
    std::int64_t coarse_after;  // how far the coarse clock is past the change
    std::int64_t fine_after;    // how far the realtime clock is past it
    bool shows;
  };
  const Case cases[] = {
      // The rule for fine file systems.
      {"coarse clock a tick on", kFine, 4 * kMs, 5 * kMs, true},
      {"coarse clock still at the change", kFine, 0, 7 * kMs, false},
      {"coarse clock only the granularity on", kFine, kMs, 7 * kMs, false},
      {"coarse clock behind a finer stamp", kFine, -2 * kMs, 3 * kMs, false},
      {"settle margin waited out", kFine, 0, 21 * kMs, true},
      {"whole milliseconds, a tick on", kWhole, 4 * kMs, 5 * kMs, false},
      {"whole milliseconds, settle margin waited out", kWhole, 21 * kMs, 21 * kMs, true},
      {"whole seconds, read later in the same second", kOddSecond, 900 * kMs, 900 * kMs, false},
      {"whole seconds, read in the next second", kOddSecond, kSecond + kMs, kSecond + kMs, true},
      {"whole seconds, the coarse clock behind", kOddSecond, 990 * kMs, kSecond + 30 * kMs, true},
      {"even seconds, read in the next second", kEvenSecond, kSecond + kMs, kSecond + kMs, false},
      {"even seconds, two seconds on", kEvenSecond, 2 * kSecond + kMs, 2 * kSecond + kMs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadStart start{c.last_change + c.fine_after, c.last_change + c.coarse_after};
    EXPECT_EQ(LaterChangesShow(c.last_change, start), c.shows);
  }
}

}  // namespace
}  // namespace quillar
