#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/interfaces/command_context.h"

namespace quillar {

/// PKUNZIP for the interpreter: "-t archive" tests, "archive NAME..." extracts top-level
/// members into the current directory, "-v" lists, "-o" overwrites without asking.
/// Exit status 0 for a sound archive, 1 or more otherwise.
std::optional<int> RunPkunzip(CommandContext& context, const std::vector<std::string>& args);

/// ARJ for the interpreter: "t archive" tests, "x archive NAME..." extracts top-level members
/// into the current directory. Exit status 0 for a sound archive, 1 or more otherwise.
std::optional<int> RunArj(CommandContext& context, const std::vector<std::string>& args);

/// LHA for the interpreter (LZH, LHA and LZS archives, read in process): "t archive" tests,
/// "e archive NAME..." (or "x") extracts top-level members into the current directory.
/// ERRORLEVEL 0 for a sound archive, 1 for a damaged one, 2 for a fatal error.
std::optional<int> RunLha(CommandContext& context, const std::vector<std::string>& args);

/// ARC and PAK for the interpreter, read by unar (nomarch tests ARC without it): "t archive"
/// tests, "e archive NAME..." extracts. ERRORLEVEL 0 sound, 1 otherwise.
std::optional<int> RunArc(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunPak(CommandContext& context, const std::vector<std::string>& args);

/// ZOO for the interpreter, read by unar: "-test archive" (or "t"), "e archive NAME..."
/// (or "x", "-extract"). ERRORLEVEL 0 sound, 1 otherwise.
std::optional<int> RunZoo(CommandContext& context, const std::vector<std::string>& args);

/// UNRAR for the interpreter, read by unar: "t archive", "e archive NAME..." (or "x").
/// ERRORLEVEL 0 sound, 3 for a damaged archive, 6 when it is not found, 7 for a command line
/// it does not understand.
std::optional<int> RunUnrar(CommandContext& context, const std::vector<std::string>& args);

}  // namespace quillar
