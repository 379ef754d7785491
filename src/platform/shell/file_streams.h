#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/interfaces/output_sink.h"
#include "platform/process/fd.h"

namespace quillar {

/// Standard output sent to a host file (">" empties it, ">>" writes behind its data).
class FileOutputSink : public OutputSink {
 public:
  /// Opens the file, creating it when missing. With `append` a Ctrl-Z ending the file is
  /// written over. Null when it cannot be opened; `error` then says why.
  /// `error_number`, when given, receives the host error.
  static std::unique_ptr<FileOutputSink> Open(const std::filesystem::path& path, bool append,
                                              std::string& error, int* error_number = nullptr);
  void Write(std::string_view bytes) override;
  /// True once a write failed (a full disk); later writes are dropped.
  bool failed() const { return failed_; }
  /// The host error of the failed write (0 while none failed).
  int error_number() const { return error_number_; }

 private:
  explicit FileOutputSink(Fd fd) : fd_(std::move(fd)) {}
  Fd fd_;
  bool failed_ = false;
  int error_number_ = 0;
};

/// A descriptor the sink does not own (the program's standard output or error).
class DescriptorOutputSink : public OutputSink {
 public:
  explicit DescriptorOutputSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

/// Text a sink collects in memory.
class StringOutputSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override { text_ += bytes; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

/// Standard input read from a host file: lines end in CR LF or LF, a Ctrl-Z ends the data.
class FileInputSource : public InputSource {
 public:
  /// Null when the file cannot be opened.
  /// Null when the file cannot be opened; `error_number`, when given, says why.
  static std::unique_ptr<FileInputSource> Open(const std::filesystem::path& path,
                                               int* error_number = nullptr);
  std::optional<std::string> ReadLine() override;

 private:
  explicit FileInputSource(Fd fd) : fd_(std::move(fd)) {}
  /// The next byte, or -1 at the end of the data or on a read error.
  int NextByte();

  Fd fd_;
  // Most commands never read their input: the buffer is only taken at the first read.
  std::string buffer_;
  std::size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace quillar
