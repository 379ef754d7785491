#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// A host program to run: always in a session of its own (no controlling terminal), its
/// standard input from a file or the null device, killed with its process group when the
/// time limit passes.
struct HostProcessRequest {
  std::vector<std::string> argv;  ///< argv[0] is the program's absolute path
  std::filesystem::path working_directory;
  std::optional<std::filesystem::path> stdin_file;  ///< nothing: the null device
  int stdout_fd = -1;  ///< when >= 0, the child's standard output goes to this descriptor
  /// Otherwise each chunk of standard output is handed here (none: the null device);
  /// returning false stops the program (it is killed).
  std::function<bool(std::string_view)> on_output;
  int stderr_fd = -1;  ///< when >= 0, the child's standard error; else the null device
  int timeout_seconds = 600;
  /// The program's environment, "NAME=value" each (the settings' environment, as a rule).
  std::vector<std::string> environment;
  /// Variables left out of `environment` for this program.
  std::vector<std::string> drop_environment;
  /// The largest file the program may write, in bytes (the system's file size limit, which
  /// stops it with SIGXFSZ); nothing: the limit this process has.
  std::optional<std::uint64_t> file_size_limit;
};

struct HostProcessResult {
  bool started = false;      ///< false: the program could not be started (status is then 1)
  bool timed_out = false;    ///< killed at the time limit (status is then 1)
  bool stopped = false;      ///< killed because `on_output` returned false
  bool interrupted = false;  ///< killed because a stop signal arrived (status is then 1)
  int status = 1;            ///< exit status; a program killed by a signal gives 1
  int signal = 0;            ///< the signal that ended the program on its own; 0 when it exited
};

/// Runs a host program and waits for it. Never throws for what the program does.
HostProcessResult RunHostProcess(const HostProcessRequest& request);

/// The absolute path of a program in the directories of `search_path` (colon-separated, as
/// PATH); with `ignore_case`, "NAME" also finds "name".
std::optional<std::filesystem::path> FindOnPath(std::string_view name, bool ignore_case,
                                                std::string_view search_path);

}  // namespace quillar
