#pragma once

#include <filesystem>

#include "platform/archivers/archiver_tools.h"

namespace quillar {

/// Tests a ZIP archive at a host path: libzip reads every member it can decode, our decoder
/// the Reduce members, Info-ZIP unzip (one run) the Shrink, Implode, Deflate64 members; an
/// archive libzip cannot open is left to unzip as a whole. Encrypted members and methods
/// nothing here reads make the archive kUntested, never kDamaged.
TestReport TestZip(const std::filesystem::path& archive, const ArchiverTools& tools);

}  // namespace quillar
