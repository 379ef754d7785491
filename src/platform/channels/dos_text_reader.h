#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillar {

/// Buffered reading of DOS text lines from a host file descriptor (not owned).
/// A carriage return ends a line and takes a line feed right behind it; any other line feed
/// stays in the line and takes the character after it into the line, whatever it is; NUL is
/// dropped; the data ends at the physical end or at the first Ctrl-Z, and stays ended; a last
/// line without carriage return is whole; lines have no length limit.
class DosTextReader {
 public:
  /// Reads the file open on `fd` through a block taken from `spare` (or a new one), given
  /// back there when the reader ends: a run opens files for each archive, and a fresh 64 KiB
  /// block for each takes the heap's slow path, the slower the more the run's longer-lived
  /// data has cut the heap up. `spare` must outlive the reader.
  DosTextReader(int fd, std::unique_ptr<char[]>& spare);
  /// Reads the bytes given (a copy), as from a file that holds them.
  explicit DosTextReader(std::string_view data);
  ~DosTextReader();
  DosTextReader(DosTextReader&&) = default;
  DosTextReader& operator=(DosTextReader&&) = default;

  /// True when no character is left to read (the end, or a Ctrl-Z next).
  /// Throws std::system_error when the host read fails.
  bool AtEnd();
  /// The next line into `line`; false (and `line` empty) when no character is left.
  /// Throws std::system_error when the host read fails.
  bool ReadLine(std::string& line);

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  /// The next character (0-255) without taking it; -1 at the end of the data.
  int Peek();
  /// Takes the next character; -1 at the end of the data.
  int Get();
  /// Reads the next block; false at the physical end.
  bool Fill();

  int fd_;
  std::unique_ptr<char[]>* spare_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
};

}  // namespace quillar
