#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/output_sink.h"

namespace quillar {

/// What one command receives from the interpreter: the DOS view, the interpreter's current
/// directory (a host path) and its three standard streams after redirection.
struct CommandContext {
  const DosFileSystem& fs;
  std::filesystem::path cwd;
  OutputSink& out;
  OutputSink& err;
  InputSource& in;
  /// The host file standard input comes from; nothing: the null device.
  std::optional<std::filesystem::path> stdin_file;
  int timeout_seconds = 600;
};

/// A command: its arguments without the command word. Returns the exit status, or nothing
/// to leave ERRORLEVEL as it was (a program that could not be found).
using CommandHandler = std::optional<int> (*)(CommandContext& context,
                                              const std::vector<std::string>& args);

}  // namespace quillar
