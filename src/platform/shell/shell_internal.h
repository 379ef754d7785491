#pragma once

// The interpreter's private structures, shared by its source files.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/batch.h"
#include "platform/shell/command_line.h"
#include "platform/shell/file_streams.h"
#include "platform/shell/shell.h"

namespace quillar {

/// The redirections of one command: DOS names as written (views into the parsed line, which
/// outlives the command), or host files (for pipes).
struct Shell::Redirect {
  std::optional<std::string_view> input;
  std::optional<std::string_view> output;
  bool append = false;
  std::optional<std::filesystem::path> host_input;
  std::optional<std::filesystem::path> host_output;
};

/// A command's opened standard streams.
struct Shell::Streams {
  OutputSink* out = nullptr;
  InputSource* in = nullptr;
  std::optional<std::filesystem::path> stdin_file;
  std::unique_ptr<FileOutputSink> file_out;
  std::unique_ptr<FileInputSource> file_in;
  std::string out_name;
};

/// A batch file being run.
struct Shell::BatchFrame {
  std::string name;  ///< as it was called
  std::unique_ptr<BatchReader> reader;
  std::vector<std::string> args;  ///< %0 (the name) and the arguments
  bool ended = false;
  /// A batch file named without CALL takes over: it runs in place of this one.
  std::optional<std::pair<std::filesystem::path, std::vector<std::string>>> replacement;
  /// The line being run, expanded and parsed; kept from line to line for their room.
  std::string expanded;
  ParsedLine parsed;
};

}  // namespace quillar
