#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/channels/text_channels.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/held_files.h"
#include "platform/host/disk_flusher.h"
#include "platform/host/work_files.h"
#include "platform/interfaces/archive_digests.h"
#include "platform/interfaces/own_file_reading.h"
#include "platform/interfaces/platform.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/console.h"
#include "platform/process/fd.h"

namespace quillar {

struct ArchiveCaches;
class ArchiveLookahead;

/// The platform over the Linux host: the console on standard output, channels over host
/// files seen through the DOS view, command lines run by the in-process interpreter (or by
/// the program COMSPEC names), the argument from argv.
class HostPlatform : public Platform, public ArchiveDigests, public OwnFileReading {
 public:
  /// `settings` as read by the main; `console_settings` as detected for standard output;
  /// `speedups` the run's shortcuts, as the main decided them: the platform hands them to
  /// the objects that keep each cache.
  HostPlatform(std::vector<std::string> args, Settings settings, ConsoleSettings console_settings,
               Speedups speedups = {});
  ~HostPlatform() override;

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
  bool SurelyFits(int channel, std::uint64_t more_bytes) override;
  // In identify_all.cc.
  std::optional<FileIdentity> Identify(std::string_view name) override;
  std::vector<std::optional<FileIdentity>> IdentifyAll(
      const std::vector<std::string>& names) override;
  std::optional<std::vector<std::string>> SelectLines(
      std::string_view name, const FileIdentity& identity,
      const LineBatchFilter& keep) override;  // in select_lines.cc
  bool IsCurrentDirectory(std::string_view dos_directory) override;
  void ReportProblem(std::string_view line) override;
  std::vector<std::string> RunCommandTakingErrors(std::string_view line) override;
  std::optional<std::string> ConfirmCopy(std::string_view original, std::string_view copy) override;
  std::vector<std::string> ReadOwnLines(std::string_view file) override;
  void PrepareOwnFolder() override;  // in own_files.cc
  void AppendOwnLine(std::string_view file, std::string_view line) override;
  void AppendOwnText(std::string_view file, std::string_view text) override;
  void SyncOwnFile(std::string_view file) override;
  void RemoveOwnFile(std::string_view file) override;
  void CheckOwnFiles(const std::vector<std::string_view>& files) override;
  std::optional<std::string> ReadFileBytes(std::string_view name, std::uint64_t offset,
                                           std::uint64_t length) override;
  std::string KeepAside(std::string_view name) override;
  std::uint64_t ScanOwnLines(std::string_view file, const PlacedLineBatch& take) override;
  std::string ReadOwnBytes(std::string_view file, std::uint64_t offset,
                           std::size_t length) override;
  // In archive_digests.cc.
  void KeepArchiveDigests() override;
  std::optional<Sha256> ContentDigest(std::string_view name, const FileIdentity& identity) override;
  // In disk_flushes.cc.
  DiskFlush StartFlushChannel(int channel) override;
  DiskFlush StartFlushChannelAfter(int channel, std::string_view own_file) override;
  DiskFlush StartAppendOwnLine(std::string_view file, std::string_view line) override;
  bool FlushEnded(DiskFlush flush) override;
  void FinishFlush(DiskFlush flush) override;
  bool LockWorkingDirectory() override;
  void RemoveStaleWorkFiles(std::string_view dos_directory) override;
  int PendingStopSignal() override;
  void Notice(std::string_view line) override;
  PathKind KindOf(std::string_view dos_path) override;
  std::optional<std::string> DosFormOfHostPath(std::string_view text) override;
  std::vector<std::string> DriveSettingProblems() override;
  std::string CurrentDirectoryName() override;
  void FinishConsole() override;

  /// Closes every channel and resets the console colours: the end of the run.
  void Finish();

 private:
  /// The identity of a file's status.
  static FileIdentity IdentityOf(const struct ::stat& status);
  /// The identity of what a walk found at `host` (nothing: not found), from the status the
  /// walk took there; a link's own status, or none, is taken again from the host.
  static std::optional<FileIdentity> IdentityFound(const std::optional<std::string>& host,
                                                   struct ::stat& status);
  /// Where a bare name of the current directory is looked for first (`FirstHostName`); null
  /// when it is looked up another way, or without the run's shortcuts.
  const std::string* FirstLookPath(std::string_view name);
  /// The same for a name in a directory reached by a relative way of exact names (the
  /// archives of the scanned directory); null otherwise.
  const std::string* FirstLookInDirectory(std::string_view name);
  /// Runs a command line; what the interpreter wrote on standard error goes to `errors`.
  void Run(std::string_view line, std::vector<std::string>& errors);
  void RunInProcess(std::string_view line, std::vector<std::string>& errors);
  void RunThroughComspec(const std::string& comspec, std::string_view line,
                         std::vector<std::string>& errors);
  /// A line appended to a file of the program's own, not yet waited for on the disk.
  struct OwnLineWritten {
    Fd fd;
    std::filesystem::path path;
    bool created = false;  // the file was new (or empty): its name needs the disk too
  };
  OwnLineWritten WriteOwnLine(std::string_view file, std::string_view line);
  /// A file of the program's own kept open for appending (`AppendOwnText`).
  struct HeldOwnFile {
    std::string name;
    Fd fd;
  };
  HeldOwnFile& HeldOwn(std::string_view file);
  std::vector<HeldOwnFile> held_own_;
  /// This run's folder for the archives kept aside in `directory`, made at its first use.
  const std::filesystem::path& KeepFolder(const std::filesystem::path& directory);

  Settings settings_;
  Speedups speedups_;
  bool time_zone_settled_;
  std::vector<std::string> args_;
  std::filesystem::path cwd_;
  /// The work files held in memory: before the DOS view, which every lookup goes through.
  std::unique_ptr<HeldFiles> held_files_;
  DosFileSystem fs_;
  Console console_;
  TextChannels channels_;
  std::string command_tail_;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> keep_folders_;
  DirectoryLock lock_;
  /// The tests of the archives that come next, made ahead on the other cores: only with the
  /// run's shortcuts and the built-in interpreter (an outside one runs its own archivers).
  std::unique_ptr<ArchiveLookahead> lookahead_;
  /// The first looks of the bare names identified so far (FILE.IDX before every lookup of
  /// the duplicate check): a name and its host path, empty when it is looked up another way.
  std::vector<std::pair<std::string, std::string>> first_looks_;
  /// The directory part of the last name given to `FirstLookInDirectory`, its host directory
  /// when reached by exact names (else empty), and the path of the last look there.
  struct ExactDirectory {
    std::string dos;
    std::string host;
    std::string path;
  };
  std::optional<ExactDirectory> exact_directory_;
  /// What the archivers keep between the run's commands; none without its shortcuts.
  std::unique_ptr<ArchiveCaches> archive_caches_;
  /// The console is flushed before a line on standard error (ConsoleMeetsErrors).
  bool console_meets_errors_;
  /// Warnings not yet written (`Notice`), while standard error meets nothing else.
  std::string held_notices_;
  static constexpr std::size_t kHeldNoticeBytes = 8192;
  /// Writes the warnings held.
  void WriteNotices();
  // Last, so that it is destroyed first: every flush ends before the rest goes.
  DiskFlusher flusher_;
};

/// The program's own folder in the working directory: what it keeps aside and the records it
/// keeps beside FILE.IDX.
inline constexpr const char* kOwnFolder = ".quillar";

/// The hidden folder, in the directory an archive lies in, where the archives kept rather
/// than deleted go.
inline constexpr const char* kKeptFolder = ".quillar-kept";

/// The longest command line the interpreter takes.
inline constexpr std::size_t kMaxCommandLine = 124;

}  // namespace quillar
