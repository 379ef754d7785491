#pragma once

#include <sys/stat.h>

namespace quillar {

/// True when `status` is that of the regular file `read_from` was taken of, unchanged: the
/// same device, inode and size, and the same modification and change times to the
/// nanosecond.
bool SameFileStamp(const struct ::stat& status, const struct ::stat& read_from);

/// True when a file read at `read_from` may be kept for later: it was last changed long
/// enough before now that any later change shows in its times.
bool StampSettled(const struct ::stat& read_from);

}  // namespace quillar
