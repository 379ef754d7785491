#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/archiver_tools.h"
#include "platform/dos/dos_fs.h"
#include "platform/interfaces/command_context.h"
#include "platform/interfaces/output_sink.h"
#include "platform/shell/file_streams.h"
#include "support/quillar_run.h"
#include "support/real_cases.h"
#include "support/settings_now.h"

namespace quillar {

/// A file of the real-world archive collection; a test that calls this starts with
/// QUILLAR_NEED_REALCASES().
inline std::filesystem::path RealCase(const std::string& relative) {
  return testing::RealCasesDir().value_or(std::filesystem::path()) / relative;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// Runs a Python 3 script (for archives that zip and arj refuse to make); fails the test when
/// it fails.
inline void Python(const std::filesystem::path& directory, const std::string& script) {
  std::filesystem::path file = directory / "make.py";
  WriteBytes(file, script);
  testing::Sh("cd '" + directory.string() + "' && python3 make.py && rm make.py");
}

/// Standard input given as lines.
class LineSource : public InputSource {
 public:
  explicit LineSource(std::vector<std::string> lines) : lines_(lines.begin(), lines.end()) {}
  std::optional<std::string> ReadLine() override {
    if (lines_.empty()) return std::nullopt;
    std::string line = lines_.front();
    lines_.pop_front();
    return line;
  }

 private:
  std::deque<std::string> lines_;
};

/// The names in a directory (not recursive).
inline std::set<std::string> NamesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

/// A scratch directory that is drive C: and the current directory of an archiver command.
class ArchiverFixture : public ::testing::Test {
 public:
  /// The settings of the environment now (PATH, QUILLAR_DIZ_LIMIT), with a time limit of 60
  /// seconds.
  static Settings SettingsForTests() {
    Settings settings = SettingsNow();
    settings.command_timeout_seconds = 60;
    return settings;
  }

 protected:
  ArchiverFixture() : fs_(std::map<char, std::filesystem::path>{{'C', scratch_.path()}}) {
    std::filesystem::create_directory(scratch_ / "work");
  }

  /// The directory the commands run in (C:\WORK); the archives sit beside it in C:\.
  std::filesystem::path work() const { return scratch_ / "work"; }

  /// Runs a command handler in C:\WORK with standard input from `answers`.
  std::optional<int> Run(std::optional<int> (*handler)(CommandContext&,
                                                       const std::vector<std::string>&),
                         std::vector<std::string> args, std::vector<std::string> answers = {}) {
    out_ = StringOutputSink();
    err_ = StringOutputSink();
    LineSource in(std::move(answers));
    const Settings settings = SettingsForTests();
    CommandContext context{fs_, work(), out_, err_, in, std::nullopt, settings, &caches_};
    return handler(context, args);
  }

  /// The tools with the caches of a run that takes its shortcuts.
  ArchiverTools Tools() const { return FindArchiverTools(SettingsForTests(), &caches_); }

  testing::Scratch scratch_;
  mutable ArchiveCaches caches_;
  DosFileSystem fs_;
  StringOutputSink out_;
  StringOutputSink err_;
};

}  // namespace quillar
