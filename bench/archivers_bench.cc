// Times the in-process ZIP path of PKUNZIP: test, then extract FILE_ID.DIZ, for every archive
// named on the command line. Built by archivers_bench.sh against the archiver libraries.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archivers/zip/zip_extract.h"
#include "platform/archivers/zip/zip_integrity.h"
#include "platform/interfaces/output_sink.h"
#include "platform/interfaces/settings.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace quillar;
  if (argc < 3) {
    std::fprintf(stderr, "usage: archivers_bench OUTPUT_DIR ARCHIVE...\n");
    return 2;
  }
  std::filesystem::path output = argv[1];
  ArchiverTools tools = FindArchiverTools(ReadSettings(environ));
  NullDevice null;
  ExtractTarget target;
  target.directory = output;
  target.overwrite.always = true;
  int sound = 0;
  int extracted = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 2; i < argc; ++i) {
    TestReport report = TestZip(argv[i], tools);
    if (report.verdict == Verdict::kSound) ++sound;
    // The run deletes FILE_ID.DIZ after each archive; so does the benchmark.
    std::error_code ignored;
    std::filesystem::remove(output / "FILE_ID.DIZ", ignored);
    ExtractReport extract = ExtractZip(argv[i], {"FILE_ID.DIZ"}, target, tools, null);
    extracted += extract.written;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int count = argc - 2;
  std::printf("in process: %d archives, %d sound, %d FILE_ID.DIZ: %.3f s (%.3f ms each)\n", count,
              sound, extracted, seconds, seconds * 1000 / count);
  return sound == count && extracted == count ? 0 : 1;
}
