// Timing of FILE.IDX held in memory: the first lookup (the whole index read) and the lookups
// after it, for indexes of 200,000 and 1,000,000 names, through the host platform.
// Built on request: cmake --build --preset release --target perftests
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "platform/host/host_platform.h"
#include "platform/settings.h"
#include "run/index_cache.h"

namespace fs = std::filesystem;

namespace {

template <typename Body>
double Milliseconds(Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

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
      constexpr int kRounds = 15;
      double best = 1e9;
      for (int round = 0; round < kRounds; ++round) {
        quillar::DuplicateIndexCache cache;
        best = std::min(best, Milliseconds([&] { cache.Lookup(platform, "B0000001.ZIP"); }));
      }
      quillar::DuplicateIndexCache cache;
      cache.Lookup(platform, "B0000001.ZIP");
      constexpr int kLookUps = 100000;
      int found = 0;
      const double lookups = Milliseconds([&] {
        for (int i = 0; i < kLookUps; ++i) found += cache.Lookup(platform, IndexName(i * 7));
      });
      std::printf("%d-name index: read %.1f ms (best of %d), lookup %.2f us (%d found)\n", names,
                  best, kRounds, lookups * 1000 / kLookUps, found);
    }
  }
  fs::current_path(old_cwd);
  fs::remove_all(root);
  return 0;
}
