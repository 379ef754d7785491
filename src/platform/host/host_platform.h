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
#include "platform/host/command_runner.h"
#include "platform/host/host_disk_shortcuts.h"
#include "platform/host/kept_archives.h"
#include "platform/host/name_identities.h"
#include "platform/host/own_files.h"
#include "platform/host/work_files.h"
#include "platform/interfaces/archive_digests.h"
#include "platform/interfaces/own_file_reading.h"
#include "platform/interfaces/platform.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/console.h"
#include "platform/process/fd.h"

namespace quillar {

/// The platform over the Linux host: the console on standard output, channels over host
/// files seen through the DOS view, command lines run by the in-process interpreter (or by
/// the program COMSPEC names), the argument from argv. Its parts of their own (the command
/// lines' runner, the program's own files, the archives kept aside, the identities of names,
/// the shortcuts of the run's objects) are handed out or delegated to.
class HostPlatform : public Platform {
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
  std::optional<FileIdentity> Identify(std::string_view name) override;
  bool IsCurrentDirectory(std::string_view dos_directory) override;
  void ReportProblem(std::string_view line) override;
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

  /// The shortcuts of the run's own objects (its copy of FILE.IDX, its logs), for the main
  /// to hand to the driver; they live as long as the platform.
  DiskShortcuts& disk_shortcuts() { return disk_shortcuts_; }
  /// The digests of the archives the run's readers hold, for the main to hand to the
  /// driver; they live as long as the platform.
  ArchiveDigests& archive_digests() { return runner_; }
  /// The program's own files read in place, for the main to hand to the driver; they live
  /// as long as the platform.
  OwnFileReading& own_file_reading() { return own_reading_; }
  /// The identities of names, as `Identify` takes them.
  NameIdentities& identities() { return identities_; }

 private:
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
  OwnFiles own_files_;
  /// `own_files_` as the run's listed identities read them.
  class OwnReading : public OwnFileReading {
   public:
    explicit OwnReading(OwnFiles& files) : files_(files) {}
    std::uint64_t ScanOwnLines(std::string_view file, const PlacedLineBatch& take) override {
      return files_.ScanLines(file, take);
    }
    std::string ReadOwnBytes(std::string_view file, std::uint64_t offset,
                             std::size_t length) override {
      return files_.ReadBytes(file, offset, length);
    }

   private:
    OwnFiles& files_;
  };
  OwnReading own_reading_{own_files_};
  KeptArchives kept_;
  NameIdentities identities_;
  DirectoryLock lock_;
  CommandRunner runner_;
  /// The console is flushed before a line on standard error (ConsoleMeetsErrors).
  bool console_meets_errors_;
  /// Warnings not yet written (`Notice`), while standard error meets nothing else.
  std::string held_notices_;
  static constexpr std::size_t kHeldNoticeBytes = 8192;
  /// Writes the warnings held.
  void WriteNotices();
  // Last, so that it is destroyed first: every wait for the disk ends before the rest goes.
  HostDiskShortcuts disk_shortcuts_;
};

}  // namespace quillar
