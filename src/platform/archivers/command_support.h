#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archivers/extraction_target.h"
#include "platform/interfaces/command_context.h"

namespace quillar {

/// Runs a command's body; a failure of the machine (a directory that cannot be written, no
/// memory left) becomes a message on standard error and exit status 1. Only a failure of
/// kind `FailureKind::kExhausted` (no space, a failing device) goes on to the interpreter
/// after its message.
std::optional<int> RunGuarded(CommandContext& context, std::string_view program,
                              const std::function<std::optional<int>()>& body);

/// The warnings of a test, one line each; beyond the first few, one line with their number.
void WriteWarnings(OutputSink& sink, const std::vector<std::string>& warnings);

/// What the interpreter says for a program that is not installed, with the Debian package
/// that provides it. Always nothing: ERRORLEVEL stays as it was.
std::optional<int> ReportMissingProgram(CommandContext& context, std::string_view program,
                                        std::string_view package);

/// The host path of an archive named on the command line; tries `default_extension` (".ZIP")
/// when the name has none. Nothing when it does not exist. `status`, when given, receives
/// the status of the file found (through a link), or a zero `st_mode` when it has none.
std::optional<std::filesystem::path> ResolveArchive(const CommandContext& context,
                                                    std::string_view name,
                                                    std::string_view default_extension,
                                                    struct ::stat* status = nullptr);

/// After an extraction from `archive` (the name the command was given): what it read the
/// archive as, for the archive's record (`ArchiveCaches::described`), when every member it
/// placed came from there.
void NoteDescribed(CommandContext& context, std::string_view archive, const ExtractReport& report);

/// The extraction target of a command: its current directory, DOS names placed through the
/// DOS view, questions on its standard output, answers from its standard input.
ExtractTarget TargetFor(CommandContext& context, bool overwrite_always);

}  // namespace quillar
