// Timing of the listed archives' identities: the first question to a file of 1,000,000
// identity lines with digests (the file read into the table), the look-ups of a name and of
// a digest after it, and the peak memory of the process, through the host platform.
// Built on request: cmake --build --preset release --target perftests
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "milliseconds.h"
#include "platform/archivers/content_digest.h"
#include "platform/host/host_platform.h"
#include "platform/interfaces/settings.h"
#include "platform/process/console.h"
#include "run/listed_identities.h"

namespace fs = std::filesystem;

namespace {

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "Q%07d.ZIP", i);
  return name;
}

quillar::Sha256 DigestOf(int i) { return quillar::Sha256Of(std::to_string(i)); }

long PeakKib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  std::string templ = (fs::temp_directory_path() / "listedids-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return 1;
  const fs::path root = templ;
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root);
  constexpr int kLines = 1000000;
  {
    fs::create_directory(root / ".quillar");
    std::ofstream out(root / ".quillar" / "listed-archives", std::ios::binary);
    for (int i = 0; i < kLines; ++i) {
      quillar::FileIdentity identity{64768, static_cast<std::uint64_t>(1000000 + i), 20000,
                                     1700000000123456789, DigestOf(i)};
      out << quillar::FormatListedLine(Name(i % (kLines / 2)), identity) << '\n';
    }
  }
  {
    quillar::Settings settings;
    quillar::HostPlatform platform({}, settings, quillar::ConsoleSettings{});
    const long before = PeakKib();
    double load = 1e9;
    // The first reading alone, as a run makes it: its peak memory is the run's.
    double first_load = 0;
    {
      quillar::ListedIdentities first(platform.own_file_reading(), nullptr);
      first_load = Milliseconds([&] { first.RecordsOf(Name(7)); });
    }
    const long after_first = PeakKib();
    const quillar::PlacedLineBatch nothing = [](std::span<const quillar::PlacedLine>) {};
    double scan = 1e9;
    for (int round = 0; round < 5; ++round) {
      scan = std::min(scan, Milliseconds([&] {
                        platform.own_file_reading().ScanOwnLines(quillar::kListedIdentitiesFile,
                                                                 nothing);
                      }));
    }
    for (int round = 0; round < 5; ++round) {
      quillar::ListedIdentities listed(platform.own_file_reading(), nullptr);
      load = std::min(load, Milliseconds([&] { listed.RecordsOf(Name(7)); }));
    }
    quillar::ListedIdentities listed(platform.own_file_reading(), nullptr);
    listed.RecordsOf(Name(7));
    constexpr int kLookUps = 20000;
    std::size_t records = 0;
    const double by_name = Milliseconds([&] {
      for (int i = 0; i < kLookUps; ++i) records += listed.RecordsOf(Name(i * 13)).size();
    });
    int others = 0;
    const double by_digest = Milliseconds([&] {
      for (int i = 0; i < kLookUps; ++i) {
        // Half the digests are listed (under another name), half are new.
        others += listed.NoteBytes("NEW.ZIP", DigestOf(i % 2 ? i * 17 : -i - 1)) ? 1 : 0;
      }
    });
    std::printf(
        "%d identity lines: table read %.1f ms the first time, %.1f ms at best of 5 (the "
        "lines alone %.1f ms), %zu + %zu entries; records of a name %.2f us (%zu found), "
        "bytes of a name %.2f us (%d listed); peak RSS %.1f MiB after the first reading "
        "(%.1f before it)\n",
        kLines, first_load, load, scan, listed.lines_by_name(), listed.lines_by_digest(),
        by_name * 1000 / kLookUps, records, by_digest * 1000 / kLookUps, others,
        after_first / 1024.0, before / 1024.0);
  }
  fs::current_path(old_cwd);
  fs::remove_all(root);
  return 0;
}
