#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces/archive_digests.h"
#include "platform/interfaces/own_file_reading.h"
#include "platform/interfaces/platform.h"

namespace quillar {

/// An in-memory platform for unit tests of the steps. Files are name → bytes, matched
/// without regard to case (trailing blanks and a trailing point dropped, as DOS does); the
/// name is the key, no directories are resolved, so "C:\ZIPS\A.ZIP" and "FILE_ID.DIZ" are
/// simply two names. Channels follow the DOS text rules. The console is kept as a transcript
/// in which every colour change shows as "{fg/bg}" and every line end as "\n", e.g.
/// "{15/0}Testing C:\ZIPS\A.ZIP... {14/0}[ok]\n".
class FakePlatform : public Platform, public ArchiveDigests, public OwnFileReading {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // --- Set-up and inspection -----------------------------------------------------------

  /// Creates or replaces a file.
  void SetFile(std::string_view name, std::string_view bytes, bool read_only = false);
  /// The bytes of a file, or nothing when it does not exist.
  std::optional<std::string> File(std::string_view name) const;
  bool HasFile(std::string_view name) const;
  void RemoveFile(std::string_view name);
  void SetReadOnly(std::string_view name, bool read_only);
  /// True when the channel is open.
  bool IsOpen(int channel) const;

  /// The console transcript so far.
  const std::string& Console() const { return console_; }
  void ClearConsole() { console_.clear(); }
  /// Every command line run, in order (lines refused or failed are not in it).
  const std::vector<std::string>& Commands() const { return commands_; }
  /// Lines handed to `ReportProblem`.
  const std::vector<std::string>& Problems() const { return problems_; }
  /// Lines handed to `Notice` (warnings, the summary).
  const std::vector<std::string>& Notices() const { return notices_; }
  /// How many notices had been given when `FinishConsole` was last called.
  std::optional<std::size_t> console_finished_at() const { return console_finished_at_; }
  /// DOS directories that `KindOf` answers a directory for (compared without case); the
  /// files the fake holds are its other paths.
  std::vector<std::string> directories;
  /// How often `IsCurrentDirectory` was asked.
  int current_directory_queries() const { return current_directory_queries_; }

  /// What a command does: called with the line for every command run (after the refusal
  /// of an over-long line), e.g. to create FILE_ID.DIZ for an extraction.
  std::function<void(std::string_view line)> on_command;
  /// The argument text `CommandTail` returns.
  std::string command_tail;
  /// DOS directories that `IsCurrentDirectory` answers true for (compared without case).
  std::vector<std::string> current_directories;
  /// Console width for the line-start rule.
  int console_width = 80;

  /// Makes an operation fail: `operation` is the method name ("OpenRead", "WriteLine",
  /// "RunCommand", ...); `argument` is the file name (for channel operations the file open
  /// on the channel) or the command line, compared without case; empty matches any.
  /// `times` failures, then the operation works again; negative: always.
  void FailOn(std::string_view operation, std::string_view argument = "", int times = -1);
  /// Bytes that can still be written over all files; a write that does not fit writes what
  /// fits and fails (a full disk). Nothing: no limit.
  std::optional<std::uint64_t> disk_free;

  // --- Platform ------------------------------------------------------------------------

  void SetColours(int foreground, int background) override;
  void ConsoleWrite(std::string_view text) override;
  void ConsoleWriteLine(std::string_view text) override;
  void OpenRead(int channel, std::string_view name) override;
  void OpenWrite(int channel, std::string_view name) override;
  void OpenAppend(int channel, std::string_view name) override;
  std::string ReadLine(int channel) override;
  bool AtEndOfFile(int channel) override;
  void WriteLine(int channel, std::string_view text) override;
  void CloseChannel(int channel) override;
  void DeleteFiles(std::string_view name) override;
  void RunCommand(std::string_view line) override;
  std::string CommandTail() override;
  std::uint64_t ChannelLength(int channel) override;
  void TruncateChannel(int channel, std::uint64_t length) override;
  void FlushChannel(int channel, bool to_disk) override;
  std::optional<FileIdentity> Identify(std::string_view name) override;
  bool IsCurrentDirectory(std::string_view dos_directory) override;
  void ReportProblem(std::string_view line) override;
  void Notice(std::string_view line) override;
  void FinishConsole() override { console_finished_at_ = notices_.size(); }
  PathKind KindOf(std::string_view dos_path) override;
  std::optional<std::string> DosFormOfHostPath(std::string_view text) override;
  std::vector<std::string> DriveSettingProblems() override;
  std::vector<std::string> RunCommandTakingErrors(std::string_view line) override;
  std::optional<std::string> ConfirmCopy(std::string_view original, std::string_view copy) override;
  std::vector<std::string> ReadOwnLines(std::string_view file) override;
  void AppendOwnLine(std::string_view file, std::string_view line) override;
  void AppendOwnText(std::string_view file, std::string_view text) override;
  void SyncOwnFile(std::string_view file) override;
  void RemoveOwnFile(std::string_view file) override;
  void CheckOwnFiles(const std::vector<std::string_view>& files) override;
  std::optional<std::string> ReadFileBytes(std::string_view name, std::uint64_t offset,
                                           std::uint64_t length) override;
  std::string KeepAside(std::string_view name) override;
  /// The lines of `own_files`, offered in batches of `scan_batch` (a failure set with
  /// `FailOn("ReadOwnLines", file)` shows here too).
  std::uint64_t ScanOwnLines(std::string_view file, const PlacedLineBatch& take) override;
  std::string ReadOwnBytes(std::string_view file, std::uint64_t offset,
                           std::size_t length) override;
  std::size_t scan_batch = 3;
  /// How many times `ReadOwnBytes` was called.
  int own_bytes_reads = 0;
  void KeepArchiveDigests() override { digests_kept = true; }
  /// The SHA-256 of the file's bytes while `tells_digests`, else nothing.
  std::optional<Sha256> ContentDigest(std::string_view name, const FileIdentity& identity) override;
  std::optional<FileIdentity> ArchiveDescribed(std::string_view) override { return std::nullopt; }
  bool tells_digests = false;
  bool digests_kept = false;

  /// The program's own files (what ".quillar" would hold), by name; each line ends in "\n".
  std::map<std::string, std::string> own_files;
  /// Files moved aside by `KeepAside`: the name each was kept as, with its bytes.
  const std::map<std::string, std::string>& Kept() const { return kept_; }
  /// Lines `RunCommandTakingErrors` hands back for a command line (compared exactly).
  std::map<std::string, std::vector<std::string>> command_errors;

  /// Every wait for the disk ended so far (`FakeDiskShortcuts`), each own file synced and
  /// each name written to FILE.IDX, in order: "ended FILE.LST", "synced pending-records",
  /// "index A.ZIP".
  const std::vector<std::string>& DiskEvents() const { return disk_events_; }

  /// Flushes recorded per channel: (channel, to_disk).
  const std::vector<std::pair<int, bool>>& Flushes() const { return flushes_; }

 private:
  // The shortcuts' fake works on the files, channels and failures of this one.
  friend class FakeDiskShortcuts;

  struct FakeFile {
    std::string bytes;
    bool read_only = false;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
  };
  enum class Mode { Read, Write };
  struct Channel {
    std::string key;
    Mode mode = Mode::Read;
    std::size_t position = 0;
    std::optional<std::size_t> cut_at;  ///< appending over a Ctrl-Z: cut there at the first write
  };
  struct FailRule {
    std::string operation;
    std::string argument;
    int remaining = -1;
  };

  static std::string Key(std::string_view name);
  void MaybeFail(std::string_view operation, std::string_view argument);
  Channel& OpenChannel(int channel, std::string_view operation);
  void OpenForWriting(int channel, std::string_view name, bool append, std::string_view op);
  void Write(std::string_view text);

  std::map<std::string, FakeFile> files_;
  std::map<int, Channel> channels_;
  std::vector<FailRule> fail_rules_;
  std::string console_;
  int column_ = 0;
  std::vector<std::string> commands_;
  std::vector<std::string> problems_;
  std::vector<std::string> notices_;
  std::optional<std::size_t> console_finished_at_;
  std::vector<std::pair<int, bool>> flushes_;
  std::map<std::string, std::string> kept_;
  std::vector<std::string> disk_events_;
  int current_directory_queries_ = 0;
  std::uint64_t next_inode_ = 1;
  std::int64_t clock_ = 1;
};

}  // namespace quillar
