#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos/dos_fs.h"
#include "platform/process/fd.h"

namespace quillar {

/// The channels' records and the operations on them (text_channel_state.h).
struct TextChannelTable;

/// DOS text files on numbered channels (1 to 15) over host files, names resolved through
/// the DOS view. Line rules: a carriage return ends a line and takes a line feed right
/// behind it; any other line feed stays in the line, with the character after it; NUL is
/// dropped; the data ends at the first Ctrl-Z; no line limit. The DOS read-only attribute is
/// the owner's write bit, honoured also for root. Every failure throws `Failure` with a plain
/// message naming the file as given, in DOS form ("cannot open FILE.IDX for reading: no such
/// file").
class TextChannels {
 public:
  TextChannels(const DosFileSystem& fs, std::filesystem::path cwd);
  ~TextChannels();
  TextChannels(const TextChannels&) = delete;
  TextChannels& operator=(const TextChannels&) = delete;

  /// Opens an existing file for reading from its start. Throws when the channel is open, the
  /// file or its directory does not exist, it is a directory, or the host refuses it.
  void OpenRead(int channel, std::string_view name);
  /// Creates or empties a file for writing (a new name is created in capitals). Throws when
  /// the channel is open, the file is open on another channel, it is read-only or a
  /// directory, the name is no DOS file name, or the file cannot be created.
  void OpenWrite(int channel, std::string_view name);
  /// Opens a file for writing behind its data, creating it when missing: over the first
  /// Ctrl-Z in its last 128 bytes (what follows it goes with the first write), else at the
  /// end. Throws as `OpenWrite`.
  void OpenAppend(int channel, std::string_view name);
  /// The next line. Throws when no character is left, or the channel is not open for reading.
  std::string ReadLine(int channel);
  /// True when no character is left or the next one is Ctrl-Z (always for a channel open for
  /// writing). Throws when the channel is not open.
  bool AtEndOfFile(int channel);
  /// Writes the text and a carriage return and line feed (buffered). Throws when the channel
  /// is not open for writing, or handing buffered data to the host fails.
  void WriteLine(int channel, std::string_view text);
  /// Writes out what is pending and closes; a closed channel is left alone. Throws when the
  /// pending data cannot be written (the channel is closed all the same).
  void CloseChannel(int channel);
  /// Deletes the normal files (regular, not hidden) matching a DOS name (wildcards allowed) in
  /// its directory, in DOS name order. Throws when nothing matches, or at the first match that
  /// is read-only or open on a channel (the matches before it are gone, the later ones stay).
  void DeleteFiles(std::string_view name);

  /// Length of the file open for writing on the channel, pending data included. Throws when
  /// the channel is not open for writing (also for `Truncate`).
  std::uint64_t Length(int channel);
  /// True when `more_bytes` behind the file open for writing on the channel surely fit.
  bool SurelyFits(int channel, std::uint64_t more_bytes);
  /// Cuts the file open for writing back to `length` bytes; writing goes on from there.
  /// Pending data beyond it is dropped unwritten. Throws when the file is shorter.
  void Truncate(int channel, std::uint64_t length);
  /// Writes out pending data; with `to_disk` also waits for the disk. Nothing for a channel
  /// open for reading; throws for a closed channel or when the host write fails.
  void Flush(int channel, bool to_disk);
  /// As `Flush` without `to_disk`, then a second descriptor of the file for a wait for the
  /// disk elsewhere, and the name to report its failure under. No descriptor when nothing
  /// needs the disk (a channel open for reading, a file held in memory). In
  /// text_channel_flush.cc.
  std::pair<Fd, std::string> HandOverForDisk(int channel);
  /// True when a channel has the host file open.
  bool OpenOn(dev_t device, ino_t inode) const;
  /// Closes every open channel, reporting nothing.
  void CloseAll() noexcept;

 private:
  std::unique_ptr<TextChannelTable> impl_;
};

}  // namespace quillar
