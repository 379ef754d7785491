#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// A SHA-256 digest, 32 bytes.
using Sha256 = std::array<std::uint8_t, 32>;

/// Identity of a file on the host, used to notice that another program changed it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  /// The SHA-256 of the file's bytes where it was taken with the identity. No part of the
  /// comparison: it tells the bytes, not the file.
  std::optional<Sha256> sha256;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns;
  }
};

/// What a DOS path names.
enum class PathKind { kMissing, kDirectory, kOther };

/// The services the program's logic takes from its surroundings: a colour text
/// console, DOS text files on numbered channels, the command interpreter and the
/// command-line argument. Abstract so that a step's test can hand it a fake. What only the
/// run's shortcuts need is not here: the run's own objects take it from `DiskShortcuts`.
/// Every operation either succeeds or throws `Failure`.
class Platform {
 public:
  virtual ~Platform() = default;

  /// Colours (PC palette, foreground 0-15 on background 0-7) of all later text.
  virtual void SetColours(int foreground, int background) = 0;
  /// Writes text at the cursor; a text that does not fit behind the cursor starts a new line.
  virtual void ConsoleWrite(std::string_view text) = 0;
  /// As `ConsoleWrite`, then a line end.
  virtual void ConsoleWriteLine(std::string_view text) = 0;

  /// Opens an existing file for reading. Throws when it is missing, unreadable or the channel is
  /// open.
  virtual void OpenRead(int channel, std::string_view name) = 0;
  /// Creates or empties a file for writing. Throws when it is read-only, cannot be created,
  /// the channel is open or the file is open on another channel.
  virtual void OpenWrite(int channel, std::string_view name) = 0;
  /// Opens a file for writing behind its data (over a Ctrl-Z in its last 128 bytes), creating it.
  virtual void OpenAppend(int channel, std::string_view name) = 0;
  /// The next DOS text line. Throws when no character is left.
  virtual std::string ReadLine(int channel) = 0;
  /// True when no character can be read or the next one is Ctrl-Z. Throws when the channel is
  /// closed.
  virtual bool AtEndOfFile(int channel) = 0;
  /// Writes the text and a carriage return and line feed. Throws when the write fails.
  virtual void WriteLine(int channel, std::string_view text) = 0;
  /// Writes out what is pending and closes; a closed channel is left alone.
  virtual void CloseChannel(int channel) = 0;
  /// Deletes every normal file matching the name ("?" and "*" allowed). Throws when nothing
  /// matches, a match is read-only or a match is open on a channel.
  virtual void DeleteFiles(std::string_view name) = 0;

  /// Runs one command line through the command interpreter and waits for it. Throws when the
  /// line is longer than 124 characters (nothing is run) or the interpreter cannot be started.
  virtual void RunCommand(std::string_view line) = 0;
  /// The program's argument text: leading blanks removed, a-z upper-cased, the rest kept.
  virtual std::string CommandTail() = 0;

  // Beyond the DOS services: what the program needs to keep its files whole.

  /// Length in bytes of the file open for writing on the channel, pending data included.
  virtual std::uint64_t ChannelLength(int channel) = 0;
  /// Cuts the file open for writing on the channel back to `length` bytes.
  virtual void TruncateChannel(int channel, std::uint64_t length) = 0;
  /// Hands pending data to the system; with `to_disk`, waits until it is on the disk.
  virtual void FlushChannel(int channel, bool to_disk) = 0;
  /// Identity, size and modification time of a file; nothing when it does not exist.
  virtual std::optional<FileIdentity> Identify(std::string_view name) = 0;
  /// True when the DOS directory names the current directory.
  virtual bool IsCurrentDirectory(std::string_view dos_directory) = 0;
  /// One plain line on standard error: a failure the run reports and goes on from.
  virtual void ReportProblem(std::string_view line) = 0;

  // Beyond the DOS services: what keeps a second run, a killed run and a stop signal from
  // harming the collection. The defaults suit a platform without processes (a test's fake).

  /// Takes the exclusive lock of the working directory for the rest of the run. Returns
  /// false, having written nothing, when another run holds it.
  virtual bool LockWorkingDirectory() { return true; }
  /// Removes the work files that a killed run left in the working directory (`dos_directory`
  /// empty) or in the DOS directory named; never anything else.
  virtual void RemoveStaleWorkFiles(std::string_view dos_directory) { (void)dos_directory; }
  /// The stop signal (SIGINT, SIGTERM, SIGHUP) that arrived, or 0.
  virtual int PendingStopSignal() { return 0; }

  // Beyond the DOS services: what the program says about a setup that looks mistyped.

  /// One plain line on standard error that reports no failure: a warning or the summary.
  virtual void Notice(std::string_view line) = 0;
  /// Resets the console's colours and flushes it: the run writes nothing more there, and a
  /// line on standard error after it shows in the terminal's own colours.
  virtual void FinishConsole() {}
  /// Whether a DOS path (relative to the current directory) names a directory, something
  /// else, or nothing.
  virtual PathKind KindOf(std::string_view dos_path) = 0;
  /// The DOS form of a text that is an absolute host path, whether it exists or not
  /// ("/srv/bad" gives "C:\SRV\BAD"); nothing for any other text.
  virtual std::optional<std::string> DosFormOfHostPath(std::string_view text) = 0;
  /// One line for each drive setting that does not name a directory by an absolute path.
  virtual std::vector<std::string> DriveSettingProblems() = 0;
  /// The current directory as the user knows it (its host path), for a message.
  virtual std::string CurrentDirectoryName() { return "."; }

  // What the program needs to keep an archive rather than lose it.

  /// As `RunCommand`, but what the interpreter writes on standard error is handed back, one
  /// text per line, instead of being reported; the caller says what became of it.
  virtual std::vector<std::string> RunCommandTakingErrors(std::string_view line) = 0;
  /// Checks that `copy` holds exactly the bytes of `original` (both DOS paths) and, when it
  /// does, waits until the copy is on the disk. Nothing when so; else what is wrong.
  virtual std::optional<std::string> ConfirmCopy(std::string_view original,
                                                 std::string_view copy) = 0;
  /// The whole lines of a file of the program's own in the folder ".quillar" of the current
  /// directory; a last line without its line end (a write cut short) is left out. Empty when
  /// the file does not exist. Throws when it cannot be read.
  virtual std::vector<std::string> ReadOwnLines(std::string_view file) = 0;
  /// Appends one line to such a file (the folder and the file created when missing) and
  /// waits until it is on the disk. Throws when that fails.
  virtual void AppendOwnLine(std::string_view file, std::string_view line) = 0;
  /// Appends text to such a file (the folder and the file created when missing), handed to
  /// the system only: a kill loses none of it, `SyncOwnFile` sends it to the disk. Throws
  /// when that fails.
  virtual void AppendOwnText(std::string_view file, std::string_view text) = 0;
  /// Waits until such a file is on the disk. Throws when that fails.
  virtual void SyncOwnFile(std::string_view file) = 0;
  /// Throws when the program's own folder, or one of these files in it, is there but is a
  /// symbolic link or not what it should be (a folder, plain files): nothing is read from or
  /// written through it then. A missing one is no failure.
  virtual void CheckOwnFiles(const std::vector<std::string_view>& files) = 0;
  /// Removes such a file; a missing one is left alone. Throws when it cannot be removed.
  virtual void RemoveOwnFile(std::string_view file) = 0;
  /// Up to `length` bytes of a file (a DOS path) from `offset`, fewer at its end; nothing
  /// when it does not exist. Throws when it cannot be read.
  virtual std::optional<std::string> ReadFileBytes(std::string_view name, std::uint64_t offset,
                                                   std::uint64_t length) = 0;
  /// Moves a file (a DOS path) into this run's own folder under ".quillar-kept" of the
  /// directory it lies in, never over another file. Returns where it is kept, as a path from the
  /// current directory. Throws when it cannot be moved; the file then stays where it was.
  virtual std::string KeepAside(std::string_view name) = 0;
};

}  // namespace quillar
