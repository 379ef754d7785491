#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillar {

/// The host's own options, which the DOS argument rules never see: a single argument that is
/// exactly "--help", "-h" or "/?" prints the usage, "--version" the version, both on `out`.
/// Returns the exit status when the arguments were such an option (nothing else is read or
/// written then); nothing for any other arguments, which go to the run as its argument text.
std::optional<int> RunHostOption(const std::vector<std::string>& args, std::ostream& out);

/// The version the build was made as, from the project's version.
const char* QuillarVersion();

}  // namespace quillar
