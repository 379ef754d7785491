#include "platform/file_times.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillar {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(LaterChangesShow, ByTheCoarseClockOnAFineFileSystemElseAfterTheSettleMargin) {
  // A stamp with digits below the millisecond, as ext4, xfs or tmpfs give.
  constexpr std::int64_t kFine = 1'700'000'000'123'456'789;
  // A stamp in whole milliseconds or coarser, as FAT-like file systems give.
  constexpr std::int64_t kWhole = 1'700'000'000'120'000'000;
  struct Case {
    const char* name;
    std::int64_t last_change;
    std::int64_t coarse_after;  // how far the coarse clock is past the change
    std::int64_t fine_after;    // how far the realtime clock is past it
    bool shows;
  };
  const Case cases[] = {
      {"coarse clock a tick on", kFine, 4 * kMs, 5 * kMs, true},
      {"coarse clock still at the change", kFine, 0, 7 * kMs, false},
      {"coarse clock only the granularity on", kFine, kMs, 7 * kMs, false},
      {"coarse clock behind a finer stamp", kFine, -2 * kMs, 3 * kMs, false},
      {"settle margin waited out", kFine, 0, 21 * kMs, true},
      {"whole milliseconds, a tick on", kWhole, 4 * kMs, 5 * kMs, false},
      {"whole milliseconds, settle margin waited out", kWhole, 21 * kMs, 21 * kMs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadStart start{c.last_change + c.fine_after, c.last_change + c.coarse_after};
    EXPECT_EQ(LaterChangesShow(c.last_change, start), c.shows);
  }
}

}  // namespace
}  // namespace quillar
