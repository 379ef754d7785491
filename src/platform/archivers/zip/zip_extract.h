#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archivers/archiver_tools.h"
#include "platform/archivers/extraction_target.h"
#include "platform/interfaces/output_sink.h"

namespace quillar {

/// Extracts the top-level regular members of a ZIP archive whose DOS names match a pattern
/// into the target directory: decoded in process where possible, else by unzip; at most
/// `tools.member_limit` bytes each; staged in a private directory and renamed into place.
/// Messages go to `out`. Throws Failure only when the work directory or a file cannot be
/// written.
/// `status`, when given with a nonzero `st_mode`, is the archive's status just taken.
ExtractReport ExtractZip(const std::filesystem::path& archive,
                         const std::vector<std::string>& patterns, const ExtractTarget& target,
                         const ArchiverTools& tools, OutputSink& out,
                         const struct ::stat* status = nullptr);

}  // namespace quillar
