#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/command_context.h"

namespace quillar {

/// PKUNZIP for the interpreter: "-t archive" tests, "archive NAME..." extracts top-level
/// members into the current directory, "-v" lists, "-o" overwrites without asking.
/// Exit status 0 for a sound archive, 1 or more otherwise.
std::optional<int> RunPkunzip(CommandContext& context, const std::vector<std::string>& args);

/// ARJ for the interpreter: "t archive" tests, "x archive NAME..." extracts top-level members
/// into the current directory. Exit status 0 for a sound archive, 1 or more otherwise.
std::optional<int> RunArj(CommandContext& context, const std::vector<std::string>& args);

}  // namespace quillar
