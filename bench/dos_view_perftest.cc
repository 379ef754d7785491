// Timing of the DOS view and the text channels over a large directory: name look-ups of
// plain names and aliases, a rebuilt view after a change, a DIR-style listing, and a read of
// a 200,000-line index. Built on request: cmake --build --preset release --target perftests
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "milliseconds.h"
#include "platform/channels/text_channels.h"
#include "platform/dos/dos_dir_view.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_names.h"

namespace fs = std::filesystem;
using quillar::DosFileSystem;

namespace {

// The spaces and length keep this from being a DOS name, so the file is reached by its alias;
// ShortName's results, up to T19999.ZIP, already fit 8.3.
std::string LongName(int i) { return "Long archive name " + std::to_string(i) + ".zip"; }
std::string ShortName(int i) { return "T" + std::to_string(i) + ".ZIP"; }

}  // namespace

int main() {
  std::string templ = (fs::temp_directory_path() / "dosview-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return 1;
  const fs::path root = templ;
  const fs::path dir = root / "zips";
  fs::create_directory(dir);
  constexpr int kFiles = 20000;
  // Odd numbers get short names and even ones long, 10,000 of each; each temporary stream leaves
  // an empty file and closes at once.
  for (int i = 0; i < kFiles; ++i) std::ofstream(dir / (i % 2 ? ShortName(i) : LongName(i)));

  DosFileSystem dos({{'X', root}});
  std::printf("List of %d entries: %.1f ms\n", kFiles, Milliseconds([&] { dos.List(dir); }));
  constexpr int kLookUps = 100000;
  const double plain = Milliseconds([&] {
    // Only odd numbers come up, so the file exists each time: i = 3 gives T7.ZIP, and i = 10000
    // starts again at T1.ZIP.
    for (int i = 0; i < kLookUps; ++i)
      dos.Resolve("X:\\ZIPS\\" + ShortName((i % 10000) * 2 + 1), root);
  });
  std::printf("plain name look-up: %.2f us\n", plain * 1000 / kLookUps);
  const double alias = Milliseconds([&] {
    for (int i = 0; i < kLookUps; ++i) {
      // Even numbers pick the long names; working out the alias is inside the timed body and
      // counts in the figure.
      dos.Resolve("X:\\ZIPS\\" + quillar::DosNameFor(LongName((i % 10000) * 2)), root);
    }
  });
  std::printf("alias look-up (cached view): %.2f us\n", alias * 1000 / kLookUps);
  constexpr int kChanges = 20;
  const double rebuilt = Milliseconds([&] {
    for (int i = 0; i < kChanges; ++i) {
      // Making and removing a file changes the directory but leaves its names as they were; both
      // operations are timed too.
      std::ofstream(dir / "CHANGE.TMP");
      fs::remove(dir / "CHANGE.TMP");
      dos.Resolve("X:\\ZIPS\\" + quillar::DosNameFor(LongName(0)), root);
    }
  });
  std::printf("alias look-up after a change (view rebuilt): %.1f ms\n", rebuilt / kChanges);

  {
    // The inner block closes the stream, so the index is fully written before the channel opens
    // it.
    std::ofstream index(root / "FILE.IDX", std::ios::binary);
    for (int i = 0; i < 200000; ++i) index << "ARCHIVE" << i % 10 << ".ZIP\r\n";
  }
  quillar::TextChannels channels(dos, root);
  std::size_t lines = 0;
  const double read = Milliseconds([&] {
    channels.OpenRead(4, "FILE.IDX");
    while (!channels.AtEndOfFile(4)) {
      channels.ReadLine(4);
      ++lines;
    }
    channels.CloseChannel(4);
  });
  std::printf("read of %zu index lines: %.1f ms\n", lines, read);
  fs::remove_all(root);
  return 0;
}
