// Timing of the roll forward after a 20,000-archive run with DUPCHECK Y killed near its end:
// 39 groups of names in FILE.IDX, the last 500 records whole in FILE.LST without their names,
// through the host platform. The target is at most 100 ms.
// Built on request: cmake --build --preset release --target perftests
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "milliseconds.h"
#include "platform/host/host_platform.h"
#include "platform/interfaces/settings.h"
#include "platform/process/console.h"
#include "run/channels.h"
#include "run/intent_log.h"
#include "run/work_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kArchives = 20000;
constexpr int kGroup = 500;
constexpr int kNamed = kArchives - kGroup;  // names written before the kill

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "Q%07d.ZIP", i);
  return name;
}

// The files a killed run leaves: FILE.LST, FILE.IDX and the log, written as the run does.
void KilledRun(quillar::HostPlatform& platform, const fs::path& root) {
  fs::remove_all(root / ".quillar");
  std::string list;
  std::string index = "12345678.123\r\n";
  quillar::IntentLog log;
  for (int i = 0; i < kArchives; ++i) {
    const std::string record =
        Name(i) + "       1234  01-01-95  A test archive\r\n" + std::string(31, ' ') + "| \r\n";
    quillar::IntentEntry entry;
    entry.offset = list.size();
    entry.length = record.size();
    entry.crc = quillar::RecordCheck(record);
    entry.name = Name(i);
    entry.path = "ZIPS\\" + Name(i);
    entry.identity = platform.Identify(entry.path);
    log.Describe(platform, entry);
    list += record;
    if ((i + 1) % kGroup == 0 && i + 1 <= kNamed) {
      log.NamesAt(platform, static_cast<std::uint64_t>(i + 1), index.size());
      for (int n = i + 1 - kGroup; n <= i; ++n) index += Name(n) + "\r\n";
    }
  }
  std::ofstream(root / "FILE.LST", std::ios::binary) << list;
  std::ofstream(root / "FILE.IDX", std::ios::binary) << index;
  fs::remove(root / ".quillar/listed-archives");
}

}  // namespace

int main() {
  std::string templ = (fs::temp_directory_path() / "rollforward-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return 1;
  const fs::path root = templ;
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root);
  fs::create_directory(root / "ZIPS");
  for (int i = 0; i < kArchives; ++i) std::ofstream(root / "ZIPS" / Name(i)) << "archive";
  double best = 1e9;
  std::vector<double> times;
  for (int round = 0; round < 7; ++round) {
    quillar::Settings settings;
    quillar::HostPlatform platform({}, settings, quillar::ConsoleSettings{});
    KilledRun(platform, root);
    platform.Finish();
    quillar::HostPlatform next({}, settings, quillar::ConsoleSettings{});
    times.push_back(Milliseconds([&] { quillar::RollForward(next, {}); }));
    best = std::min(best, times.back());
    next.Finish();
    std::ifstream index(root / "FILE.IDX", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(index)), {});
    if (bytes.find(Name(kArchives - 1) + "\r\n") == std::string::npos ||
        fs::exists(root / ".quillar/pending-records")) {
      std::fprintf(stderr, "roll forward did not finish the killed run\n");
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "roll forward of a killed %d-archive run: median %.1f ms, best %.1f ms (target 100)\n",
      kArchives, times[times.size() / 2], best);
  fs::current_path(old_cwd);
  fs::remove_all(root);
  return 0;
}
