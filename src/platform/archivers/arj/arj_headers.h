#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillar {

/// The members of an ARJ archive as its headers store them.
struct ArjHeaderListing {
  std::vector<std::string> names;              ///< stored names, in order, volume after volume
  std::vector<std::filesystem::path> volumes;  ///< the files read: the archive, then .A01 ...
};

/// Reads the stored member names from the headers of an ARJ archive and of the volumes that
/// follow it, without decoding any data. Nothing when a header is damaged, a volume is
/// missing or the file is not an archive of the kind this reader knows.
std::optional<ArjHeaderListing> ReadArjHeaders(const std::filesystem::path& archive);

}  // namespace quillar
