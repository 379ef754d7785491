#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/interfaces/output_sink.h"
#include "platform/process/fd.h"

namespace quillar {

/// Writes every byte it is given to a descriptor it does not own. Throws `Failure` naming
/// `what` when a write fails.
class DescriptorSink : public OutputSink {
 public:
  DescriptorSink(int fd, std::string what) : fd_(fd), what_(std::move(what)) {}
  /// The process's standard output.
  static DescriptorSink StandardOutput(std::string what);
  void Write(std::string_view bytes) override;

 private:
  int fd_;
  std::string what_;
};

/// The process's standard error; a failure there is reported nowhere.
class StandardErrorSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override;
};

/// Opens `path` for reading. When it cannot be opened the descriptor is not valid and
/// `error` holds the reason (an errno value).
Fd OpenForReading(const std::filesystem::path& path, int& error);

/// The process's standard input, not owned.
int StandardInput();

/// Hands the whole of `fd` to `feed`, a mebibyte at a time, as it is read. Throws `Failure`
/// naming `name` on a read error.
void ReadChunks(int fd, const std::string& name, const std::function<void(std::string_view)>& feed);

}  // namespace quillar
