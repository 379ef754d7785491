#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_fs.h"
#include "platform/interfaces/output_sink.h"
#include "platform/interfaces/settings.h"

namespace quillar {

struct ArchiveCaches;
class ArchiveLookahead;

/// What one command receives from the interpreter: the DOS view, the interpreter's current
/// directory (a host path) and its three standard streams after redirection.
struct CommandContext {
  const DosFileSystem& fs;
  std::filesystem::path cwd;
  OutputSink& out;
  OutputSink& err;
  InputSource& in;
  /// The host file standard input comes from; nothing: the null device.
  std::optional<std::filesystem::path> stdin_file;
  /// The settings the interpreter was given: the archivers' limits and PATH.
  const Settings& settings;
  /// What the archivers keep from one command to the next (without the run's shortcuts, only
  /// the digests of what they read); null where nothing is kept, as in quilcmd without the
  /// shortcuts.
  ArchiveCaches* archive_caches = nullptr;
  /// The run's tests of the archives that come next, made ahead; null without them.
  ArchiveLookahead* lookahead = nullptr;
};

/// A command: its arguments without the command word. Returns the exit status, or nothing
/// to leave ERRORLEVEL as it was (a program that could not be found).
using CommandHandler = std::optional<int> (*)(CommandContext& context,
                                              const std::vector<std::string>& args);

/// A program the interpreter offers as if it were installed, with its one-line help.
struct ProgramEntry {
  std::string_view name;
  std::string_view help;
  CommandHandler handler;
};

/// The programs built into the interpreter (the archivers), in the order HELP lists them.
/// Defined by the library that provides them, so the interpreter knows them through this
/// declaration alone and never includes them.
std::span<const ProgramEntry> BuiltInPrograms();

/// Called by the interpreter before each command it runs: the archivers forget what the
/// command may change (the archive an extraction read for a record). Defined with them.
void BeforeEachCommand(ArchiveCaches* caches);

}  // namespace quillar
