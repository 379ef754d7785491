#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/dos/dos_fs.h"
#include "platform/dos/held_files.h"
#include "platform/shell/file_streams.h"
#include "platform/shell/shell.h"
#include "support/settings_now.h"

namespace quillar {

/// A scratch directory that is drive C:, a Shell on it whose output is collected, and a
/// "bin" directory put in front of PATH for little host scripts.
class ShellFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "shelltest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directory(root_ / "bin");
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", ((root_ / "bin").string() + ":" + saved_path_).c_str(), 1);
    fs_ = std::make_unique<DosFileSystem>(std::map<char, std::filesystem::path>{{'C', root_}},
                                          /*shortcuts=*/true, held_.get());
    settings_ = SettingsNow();
    shell_ = std::make_unique<Shell>(*fs_, root_, out_, err_, settings_);
  }

  void TearDown() override {
    shell_.reset();
    ::setenv("PATH", saved_path_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  /// Runs one line; returns ERRORLEVEL.
  int Run(std::string_view line) { return shell_->RunLine(line); }

  void WriteFile(const std::string& relative, std::string_view bytes) {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::optional<std::string> ReadFile(const std::string& relative) const {
    std::ifstream file(root_ / relative, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(root_ / relative);
  }
  void MakeDirectory(const std::string& relative) {
    std::filesystem::create_directories(root_ / relative);
  }
  /// A host script in bin/ that runs the shell text `body`.
  void WriteScript(const std::string& name, const std::string& body) {
    WriteFile("bin/" + name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(root_ / "bin" / name, std::filesystem::perms::owner_all);
  }

  std::string out() const { return out_.text(); }
  std::string err() const { return err_.text(); }

  std::filesystem::path root_;
  std::string saved_path_;
  StringOutputSink out_;
  StringOutputSink err_;
  /// The work files held in memory, when a fixture sets them before SetUp: the DOS view and
  /// the shell then hold them as a run does.
  std::unique_ptr<HeldFiles> held_;
  std::unique_ptr<DosFileSystem> fs_;
  Settings settings_;  // read after PATH is set, as a main reads them
  std::unique_ptr<Shell> shell_;
};

}  // namespace quillar
