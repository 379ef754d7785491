#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archivers/content_digest.h"
#include "platform/dos/dos_fs.h"
#include "platform/interfaces/archive_digests.h"
#include "platform/interfaces/platform.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/console.h"

namespace quillar {

struct ArchiveCaches;
class ArchiveLookahead;
class HeldFiles;

/// The longest command line the interpreter takes.
inline constexpr std::size_t kMaxCommandLine = 124;

/// The command lines of the run: run by the in-process interpreter, with what the archivers
/// keep between commands and the tests made ahead that the run's shortcuts allow, or by the
/// program COMSPEC names, which sees the work files on the disk. The SHA-256 of an archive
/// comes from the bytes those readers held.
class CommandRunner : public ArchiveDigests {
 public:
  /// Everything given outlives it; `speedups` as the main decided them.
  CommandRunner(const Settings& settings, const Speedups& speedups, DosFileSystem& fs,
                const std::filesystem::path& working_directory, Console& console,
                HeldFiles* held_files);
  ~CommandRunner() override;

  /// Runs one command line and waits for it; what the interpreter wrote on standard error
  /// goes to `errors`, one text per line. Throws `Failure` when the line is longer than 124
  /// characters (nothing is run), the interpreter cannot be started, a stop signal came, or
  /// the in-process interpreter ran short of the process's own resources.
  void Run(std::string_view line, std::vector<std::string>& errors);

  /// From now on the archivers' tests keep the SHA-256 of the archives they read; with the
  /// run's shortcuts, SHA-256 is looked up meanwhile, off the run's way.
  void KeepArchiveDigests() override;
  /// The SHA-256 of the file (a DOS path) whose identity was taken just before: from the bytes
  /// its test read when it can, else read once now. Nothing when it cannot be told.
  std::optional<Sha256> ContentDigest(std::string_view name, const FileIdentity& identity) override;
  /// As the in-process extraction of the command run last read it (`ArchiveCaches::described`).
  std::optional<FileIdentity> ArchiveDescribed(std::string_view name) override;

 private:
  void RunInProcess(std::string_view line, std::vector<std::string>& errors);
  void RunThroughComspec(const std::string& comspec, std::string_view line,
                         std::vector<std::string>& errors);

  const Settings& settings_;
  DosFileSystem& fs_;
  const std::filesystem::path& cwd_;
  Console& console_;
  HeldFiles* held_files_;
  /// The SHA-256 of the archives the run records; before what the look-ahead is handed.
  Sha256Hasher hasher_;
  /// What the archivers keep between the run's commands; without its shortcuts, only the
  /// digests of what they read. Declared first, so that it outlives the look-ahead's workers.
  std::unique_ptr<ArchiveCaches> archive_caches_;
  /// The tests of the archives that come next, made ahead on the other cores: only with the
  /// run's shortcuts and the built-in interpreter (an outside one runs its own archivers).
  std::unique_ptr<ArchiveLookahead> lookahead_;
};

}  // namespace quillar
