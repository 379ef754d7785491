#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/archivers/zip/zip_archive.h"

namespace quillar {

// The central directory read here, beside libzip, for what libzip does not say: where each
// member's packed data lie. Only what is plain is used: an end record that is the only one
// a reader could take, with no ZIP64 fields; anything else is left to libzip.

/// Where the packed data of each member start in `archive`, the whole file held in memory,
/// found as libzip finds them (the central entry in libzip's order, then the local header it
/// names); kNoDataOffset for a member whose entry does not agree with `members` in method,
/// CRC and sizes, whose data do not lie inside the file, or when nothing is plain.
inline constexpr std::uint64_t kNoDataOffset = ~std::uint64_t{0};
std::vector<std::uint64_t> MemberDataOffsets(std::string_view archive,
                                             const std::vector<ZipMember>& members);

}  // namespace quillar
