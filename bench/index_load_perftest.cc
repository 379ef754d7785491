// Timing of FILE.IDX held in memory: the first lookup (the index read, whole or for the
// 2,000 names a run expects) and the lookups after it, for indexes of 200,000 and 1,000,000
// names, through the host platform.
// Built on request: cmake --build --preset release --target perftests
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "milliseconds.h"
#include "platform/host/host_platform.h"
#include "platform/interfaces/settings.h"
#include "platform/process/console.h"
#include "run/index_cache.h"

namespace fs = std::filesystem;

namespace {

// Twelve characters and the NUL fit the buffer while i has at most seven digits: 7 gives
// X0000007.ZIP.
std::string IndexName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "X%07d.ZIP", i);
  return name;
}

}  // namespace

int main() {
  std::string templ = (fs::temp_directory_path() / "indexload-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return 1;
  const fs::path root = templ;
  const fs::path old_cwd = fs::current_path();
  // The cache is given no path for the index, so the process moves to where FILE.IDX is written.
  fs::current_path(root);
  {
    quillar::Settings settings;
    quillar::HostPlatform platform({}, settings, quillar::ConsoleSettings{});
    for (const int names : {200000, 1000000}) {
      {
        std::ofstream index(root / "FILE.IDX", std::ios::binary);
        index << "12345678.123\r\n";
        for (int i = 0; i < names; ++i) index << IndexName(i) << "\r\n";
      }
      std::vector<std::string> expected;
      // Swapping the X for a B gives names the index lacks, such as B0000007.ZIP, so the timed
      // first lookups look for an absent name.
      for (int i = 0; i < 2000; ++i) expected.push_back("B" + IndexName(i * 7).substr(1));
      const auto source = [&](quillar::Platform&, std::uint64_t) {
        return std::optional(expected);
      };
      constexpr int kRounds = 15;
      double whole = 1e9;
      double only_expected = 1e9;
      for (int round = 0; round < kRounds; ++round) {
        // A cache keeps what it has read, so each round needs new ones; the best round is the one
        // least disturbed by other work.
        quillar::DuplicateIndexCache cache;
        whole = std::min(whole, Milliseconds([&] { cache.Lookup(platform, expected[0]); }));
        quillar::DuplicateIndexCache expecting;
        // The source must be set before the first lookup, which is when the index is read.
        expecting.ExpectNames(source);
        only_expected =
            std::min(only_expected, Milliseconds([&] { expecting.Lookup(platform, expected[0]); }));
      }
      quillar::DuplicateIndexCache cache;
      // This untimed lookup loads the index, leaving only in-memory lookups in the next figure.
      cache.Lookup(platform, expected[0]);
      constexpr int kLookUps = 100000;
      int found = 0;
      const double lookups = Milliseconds([&] {
        // Numbers run to 699,993, so the smaller index holds just the first 28,572 names asked for
        // (up to 199,997) and the larger holds all 100,000.
        for (int i = 0; i < kLookUps; ++i) found += cache.Lookup(platform, IndexName(i * 7));
      });
      std::printf(
          "%d-name index: read whole %.1f ms, for 2,000 names %.2f ms (best of %d); "
          "lookup %.2f us (%d found)\n",
          names, whole, only_expected, kRounds, lookups * 1000 / kLookUps, found);
    }
  }
  fs::current_path(old_cwd);
  fs::remove_all(root);
  return 0;
}
