#pragma once

#include <filesystem>
#include <string_view>

#include "platform/dos_fs.h"
#include "platform/output_sink.h"

namespace quillar {

/// The command interpreter: DIR, COPY, MOVE, DEL, IF, batch files, redirection, the
/// built-in archivers and host programs on PATH.
class Shell {
 public:
  /// `out` and `err` are the interpreter's own standard output and error.
  Shell(const DosFileSystem& fs, std::filesystem::path cwd, OutputSink& out, OutputSink& err);
  ~Shell();

  /// Runs one command line (a batch file named by it runs to its end). Returns ERRORLEVEL.
  int RunLine(std::string_view line);
  /// ERRORLEVEL: the exit status of the last program run.
  int error_level() const { return error_level_; }
  /// True once EXIT was run.
  bool exited() const { return exited_; }

 private:
  const DosFileSystem& fs_;
  std::filesystem::path cwd_;
  OutputSink& out_;
  OutputSink& err_;
  int error_level_ = 0;
  bool exited_ = false;
};

}  // namespace quillar
