// What the fuzz targets share: a check that stops the run with a message, the DOS text-line
// rules as a plain model to compare readers against, and a scratch directory per process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// Stops the fuzzer with a report when a property does not hold.
#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (0)

namespace quillar::fuzz {

/// The lines a DOS text reader must give for the bytes, written straight from the rules: a
/// carriage return ends a line and takes a line feed right behind it; any other line feed is
/// text, and so is the character after it, whatever it is (a line feed taken so is such a
/// line feed again); NUL is dropped; the data ends at the first Ctrl-Z.
std::vector<std::string> ModelLines(std::string_view bytes);

/// A fresh directory of this process's own, removed when the process ends.
const std::filesystem::path& ScratchDirectory();

/// Writes a file whole.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

/// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

/// Sends standard output to the null device (the steps write progress to the console).
void SilenceStandardOutput();

}  // namespace quillar::fuzz
