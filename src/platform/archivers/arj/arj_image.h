#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/archivers/arj/arj_reader.h"
#include "platform/dos/file_times.h"

namespace quillar {

/// An ARJ archive read whole into memory, with the file's status as it was read.
struct ArjImage {
  std::shared_ptr<const std::string> bytes;  ///< never null in an image given out
  /// Small members a test of these bytes decoded and checked (TestArjImage); may be null.
  std::shared_ptr<const ArjDecodedMembers> decoded;
  struct ::stat read_from {};
  ReadStart started;  ///< the clocks before the file was looked at

  /// A walk over the bytes, with the members decoded before.
  ArjSource source() const { return ArjSource(std::string_view(*bytes), decoded.get()); }
};

/// The largest archive read whole at once: the walk over the headers and members reads in
/// many small pieces, and a BBS collection is mostly archives of a few KB. Larger ones are
/// read as they are walked, in a fixed amount of memory.
inline constexpr off_t kArjReadAtOnce = off_t{8} << 20;

/// The ARJ image read last: see ArjImageFor. A test and the extraction run on the main
/// thread, but the look-ahead hands its images over from wherever it is asked; the lock
/// keeps that honest.
struct KeptArjImage {
  std::mutex mutex;
  ArjImage image;
};

/// Reads a regular file of at most kArjReadAtOnce bytes whole, in one read; nothing for a larger
/// one, one that is not a regular file, or one that cannot be read whole. Safe on any thread.
std::optional<ArjImage> ReadArjAtOnce(const std::filesystem::path& archive);

/// The image of an ARJ archive for a test or an extraction: the one `kept` holds
/// (KeepArjImage) while the file is still the one it was read from (its stamp), else the file
/// read now. A test and the extraction after it read the archive once. `status` is the file's
/// status taken just before (a zero st_mode or none: taken here). Nothing without `kept`
/// (the run's shortcuts off), or where ReadArjAtOnce gives nothing: the file is read as it is
/// walked.
std::optional<ArjImage> ArjImageFor(const std::filesystem::path& archive,
                                    const struct ::stat* status, KeptArjImage* kept);

/// Makes `image` the one ArjImageFor gives from `kept` while its file is unchanged, when the
/// file's times at the reading would show any later change; else nothing is kept. Gives back
/// the image replaced, or `image` when it is not kept.
std::optional<ArjImage> KeepArjImage(KeptArjImage& kept, ArjImage image);

}  // namespace quillar
