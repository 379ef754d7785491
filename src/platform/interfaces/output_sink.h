#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillar {

/// Where a command's standard output or error goes: the console, a file or the null device.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  /// Writes bytes unchanged (line ends as given).
  virtual void Write(std::string_view bytes) = 0;
};

/// The DOS line end: carriage return, line feed.
inline constexpr std::string_view kLineEnd = "\r\n";

/// Writes a line and a DOS line end.
inline void WriteLine(OutputSink& sink, std::string_view line) {
  sink.Write(line);
  sink.Write(kLineEnd);
}

/// Standard input of a command: the null device or a redirected file.
class InputSource {
 public:
  virtual ~InputSource() = default;
  /// The next line without its line end; nothing at the end of input.
  virtual std::optional<std::string> ReadLine() = 0;
};

/// The null device, for both directions.
class NullDevice : public OutputSink, public InputSource {
 public:
  void Write(std::string_view) override {}
  std::optional<std::string> ReadLine() override { return std::nullopt; }
};

}  // namespace quillar
