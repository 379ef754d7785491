#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quillar {

/// An ARJ archive read whole into memory, with the file's status as it was read.
struct ArjImage {
  std::shared_ptr<const std::string> bytes;
  struct ::stat read_from {};
};

/// Reads a regular file of at most a few MB whole, in one read; nothing for a larger one,
/// one that is not a regular file, or one that cannot be read whole. Safe on any thread.
std::optional<ArjImage> ReadArjAtOnce(const std::filesystem::path& archive);

/// The bytes of an ARJ archive for a test or an extraction: those read last while the file
/// is still the one they were read from (device, inode, size, modification and change times
/// in ns), else the file read now. A test and the extraction after it read the archive once.
/// `status` is the file's status taken just before (a zero st_mode or none: taken here).
/// Nothing without speed-ups, or where ReadArjAtOnce gives nothing: the file is read as it
/// goes.
std::shared_ptr<const std::string> ArjBytesFor(const std::filesystem::path& archive,
                                               const struct ::stat* status);

/// Makes `image` the one ArjBytesFor gives while its file is unchanged.
void KeepArjImage(ArjImage image);

}  // namespace quillar
