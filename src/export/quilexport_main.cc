// quilexport: FILE.LST as text, JSON, JSON lines, CSV or one HTML page, on standard output.

#include <fcntl.h>
#include <unistd.h>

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
#include "platform/dos_fs.h"
#include "platform/failure.h"
#include "platform/fd.h"
#include "platform/settings.h"
#include "platform/speedups.h"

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

// Writes to a descriptor; a failed write ends the export.
class DescriptorSink : public OutputSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override {
    if (!WriteAll(fd_, bytes)) throw HostFailure("cannot write the export", errno);
  }

 private:
  int fd_;
};

// Reports on standard error; a failure there is not reported anywhere.
class ErrorSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override { (void)WriteAll(STDERR_FILENO, bytes); }
};

int Usage(const std::string& problem) {
  std::cerr << "quilexport: " << problem << "\n" << kUsage;
  return 2;
}

// Reads the whole of a descriptor into `feed`, a mebibyte at a time. Throws on a read error.
template <typename Feed>
void ReadAll(int fd, const std::string& name, Feed feed) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HostFailure("cannot read " + name, errno);
    if (n == 0) return;
    feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

// The digests the working directory's identity lines carry; a file that is missing
// carries none.
ListedDigests ReadDigests(const std::filesystem::path& cwd, ErrorSink& errors) {
  ListedDigests digests;
  const std::filesystem::path path = cwd / ".quillar" / "listed-archives";
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno != ENOENT) {
      errors.Write("quilexport: warning: cannot read .quillar/listed-archives: " +
                   DescribeError(errno) + "; no sha256 is exported\n");
    }
    return digests;
  }
  try {
    DigestLines lines(digests);
    ReadAll(fd.get(), ".quillar/listed-archives",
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

  ErrorSink errors;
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
    file.Reset(::open(args.listing.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
      std::cerr << "quilexport: cannot read " << args.listing << ": " << DescribeError(errno)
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
  DescriptorSink out(STDOUT_FILENO);
  Exporter exporter(setup, out, errors);
  try {
    ReadAll(from_stdin ? STDIN_FILENO : file.get(), source_name,
            [&](std::string_view bytes) { exporter.Feed(bytes); });
    exporter.Finish();
  } catch (const Failure& failure) {
    std::cerr << "quilexport: " << failure.what() << "\n";
    return 1;
  }
  return exporter.problems() ? 1 : 0;
}
