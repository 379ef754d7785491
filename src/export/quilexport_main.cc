// quilexport: FILE.LST as text, JSON, JSON lines, CSV or one HTML page, on standard output.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "export/dos_host_files.h"
#include "export/exporter.h"
#include "export/listed_digests.h"
#include "platform/channels/byte_streams.h"
#include "platform/dos/dos_fs.h"
#include "platform/interfaces/failure.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/fd.h"

extern char** environ;

#ifndef QUILLAR_VERSION
#define QUILLAR_VERSION "unknown"
#endif

namespace {

using namespace quillar;

constexpr const char* kUsage =
    "Usage: quilexport [--format text|json|jsonl|csv|html] [--dir SCANDIR] [--title TEXT]\n"
    "                  [FILE.LST]\n"
    "  --format   the form of the export (default text: FILE.LST in UTF-8, Unix line ends)\n"
    "  --dir      the directory the run scanned: each record names its host file, and the\n"
    "             HTML page links to it\n"
    "  --title    the HTML page's title (default: the listing's name)\n"
    "  FILE.LST   the listing to read (default FILE.LST; - for standard input)\n"
    "The manual: man quilexport\n";

struct Arguments {
  ExportFormat format = ExportFormat::kText;
  std::optional<std::string> dir;
  std::optional<std::string> title;
  std::string listing = "FILE.LST";
};

int Usage(const std::string& problem) {
  std::cerr << "quilexport: " << problem << "\n" << kUsage;
  return 2;
}

// The digests the working directory's identity lines carry; a file that is missing
// carries none.
ListedDigests ReadDigests(const std::filesystem::path& cwd, OutputSink& errors) {
  ListedDigests digests;
  const std::filesystem::path path = cwd / ".quillar" / "listed-archives";
  int error = 0;
  Fd fd = OpenForReading(path, error);
  if (!fd.valid()) {
    if (error != ENOENT) {
      errors.Write("quilexport: warning: cannot read .quillar/listed-archives: " +
                   DescribeError(error) + "; no sha256 is exported\n");
    }
    return digests;
  }
  try {
    DigestLines lines(digests);
    ReadChunks(fd.get(), ".quillar/listed-archives",
               [&](std::string_view bytes) { lines.Feed(bytes); });
  } catch (const Failure& failure) {
    errors.Write(std::string("quilexport: warning: ") + failure.what() +
                 "; no sha256 is exported\n");
    return ListedDigests();
  }
  digests.Seal();
  return digests;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = ReadSettings(environ);
  const Speedups speedups = SpeedupsFor(settings);

  Arguments args;
  bool listing_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takes_value = arg == "--format" || arg == "--dir" || arg == "--title";
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "quilexport " << QUILLAR_VERSION << "\n";
      return 0;
    }
    if (takes_value && i + 1 == argc) return Usage(arg + " needs a value");
    if (arg == "--format") {
      const std::optional<ExportFormat> format = FormatNamed(argv[++i]);
      if (!format) return Usage(std::string("no format ") + argv[i]);
      args.format = *format;
    } else if (arg == "--dir") {
      args.dir = argv[++i];
    } else if (arg == "--title") {
      args.title = argv[++i];
    } else if (arg.starts_with("--")) {
      return Usage("no option " + arg);
    } else if (listing_given) {
      return Usage("one FILE.LST only");
    } else {
      args.listing = arg;
      listing_given = true;
    }
  }

  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) {
    std::cerr << "quilexport: cannot find the current directory: " << error.message() << "\n";
    return 1;
  }
  const bool from_stdin = args.listing == "-";
  const std::string source_name = from_stdin ? "standard input" : args.listing;

  StandardErrorSink errors;
  DosFileSystem fs(settings.drives, speedups.enabled);
  std::optional<DosHostFiles> host_files;
  if (args.dir) {
    host_files.emplace(fs, cwd, *args.dir);
    if (!host_files->DirectoryExists()) {
      std::cerr << "quilexport: no directory " << *args.dir << "\n";
      return 1;
    }
  }

  Fd file;
  if (!from_stdin) {
    int error = 0;
    file = OpenForReading(args.listing, error);
    if (!file.valid()) {
      std::cerr << "quilexport: cannot read " << args.listing << ": " << DescribeError(error)
                << "\n";
      return 1;
    }
  }
  const ListedDigests digests = ReadDigests(cwd, errors);

  ExportSetup setup;
  setup.format = args.format;
  setup.title = args.title.value_or(source_name);
  setup.source_name = source_name;
  setup.digests = &digests;
  setup.host_files = host_files ? &*host_files : nullptr;
  DescriptorSink out = DescriptorSink::StandardOutput("cannot write the export");
  Exporter exporter(setup, out, errors);
  try {
    ReadChunks(from_stdin ? StandardInput() : file.get(), source_name,
               [&](std::string_view bytes) { exporter.Feed(bytes); });
    exporter.Finish();
  } catch (const Failure& failure) {
    std::cerr << "quilexport: " << failure.what() << "\n";
    return 1;
  }
  return exporter.problems() ? 1 : 0;
}
