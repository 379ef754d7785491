#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/archivers/archiver_tools.h"
#include "platform/archivers/arj/arj_image.h"
#include "platform/archivers/arj/arj_reader.h"
#include "platform/archivers/extraction_target.h"

namespace quillar {

/// Tests an ARJ archive with our own reader: every member decoded and checked, the verdict
/// and reason that "arj t" would give ("arj status N" when damaged). Nothing when the
/// archive holds what the reader leaves to arj (more volumes, garbled members, an unknown
/// method, flag, version or file type). `out_of_time`, when given, is set when the verdict
/// is the one the clock decided.
std::optional<TestReport> TestArjInProcess(const ArjSource& archive, const ArchiverTools& tools,
                                           bool* out_of_time = nullptr);

/// TestArjInProcess over an image; the small members it decodes and finds sound are kept in
/// `image.decoded` for an extraction that follows.
std::optional<TestReport> TestArjImage(ArjImage& image, const ArchiverTools& tools,
                                       bool* out_of_time = nullptr);

/// Extracts the top-level members matching a pattern with our own reader, with the
/// messages, refusals and status of the extraction by arj (see ExtractArj). Nothing when
/// the archive is one to leave to arj, as above, or holds a matching name twice. `image`,
/// when given, is the archive's (ArjImageFor): the file is not read again.
std::optional<ExtractReport> ExtractArjInProcess(const std::filesystem::path& archive,
                                                 const std::vector<std::string>& patterns,
                                                 const ExtractTarget& target,
                                                 const ArchiverTools& tools, OutputSink& out,
                                                 const ArjImage* image = nullptr);

}  // namespace quillar
