#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_fs.h"

namespace quillar {

/// DOS text files on numbered channels (1 to 15) over host files, names resolved through
/// the DOS view. Line rules: a carriage return ends a line and takes a line feed right
/// behind it; any other line feed stays in the line, with the character after it; NUL is
/// dropped; the data ends at the first Ctrl-Z; no line limit. The DOS read-only attribute is
/// the owner's write bit, honoured also for root. Every failure throws `Failure`.
class TextChannels {
 public:
  TextChannels(const DosFileSystem& fs, std::filesystem::path cwd);
  ~TextChannels();
  TextChannels(const TextChannels&) = delete;
  TextChannels& operator=(const TextChannels&) = delete;

  void OpenRead(int channel, std::string_view name);
  void OpenWrite(int channel, std::string_view name);
  void OpenAppend(int channel, std::string_view name);
  std::string ReadLine(int channel);
  bool AtEndOfFile(int channel);
  void WriteLine(int channel, std::string_view text);
  void CloseChannel(int channel);
  /// Deletes the normal files matching a DOS name (wildcards allowed) in its directory.
  void DeleteFiles(std::string_view name);

  /// Length of the file open for writing on the channel, pending data included.
  std::uint64_t Length(int channel);
  /// Cuts the file open for writing back to `length` bytes; writing goes on from there.
  void Truncate(int channel, std::uint64_t length);
  /// Writes out pending data; with `to_disk` also waits for the disk.
  void Flush(int channel, bool to_disk);
  /// Closes every open channel, reporting nothing.
  void CloseAll() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillar
