#pragma once

#include <filesystem>

#include "platform/interfaces/output_sink.h"

namespace quillar {

/// Lists the members of a ZIP archive (sizes, method, date, name) as a table on `out`.
/// Returns 0, or 1 (with a message) when libzip cannot read the archive.
int ListZip(const std::filesystem::path& archive, OutputSink& out);

}  // namespace quillar
