/*
 * Gives the fuzz targets a plain line splitter to compare readers against, whole-file reads and
 * writes, and a way to silence standard output. The scratch directory is a function-local static,
 * made on the first call and removed by its destructor at normal exit. A failed FUZZ_CHECK aborts,
 * which skips that destructor and leaves the files in place.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace quillar::fuzz {

std::vector<std::string> ModelLines(std::string_view bytes) {
  // Without a Ctrl-Z, find gives npos and min leaves the full size.
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < end) {
    std::string line;
    bool take_next = false;
    while (i < end) {
      const char c = bytes[i++];
      if (!take_next && c == '\r') {
        if (i < end && bytes[i] == '\n') ++i;
        break;
      }
      // Set again by a line feed that was itself taken as text. So "\n\ra\r\n" is one line holding
      // "\n\ra": the first carriage return follows a line feed and ends nothing.
      take_next = c == '\n';
      if (c != '\0') line += c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

namespace {

struct Scratch {
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillar-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& ScratchDirectory() {
  static Scratch scratch;
  return scratch.path;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SilenceStandardOutput() {
  // Text already buffered must go out before the descriptor is replaced.
  std::fflush(stdout);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
}

}  // namespace quillar::fuzz
