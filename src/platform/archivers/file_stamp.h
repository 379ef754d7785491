#pragma once

#include <sys/stat.h>

#include "platform/dos/file_times.h"
#include "platform/interfaces/platform.h"

namespace quillar {

/// True when `status` is that of the regular file `read_from` was taken of, unchanged: the
/// same stamp (device, inode, size, modification and change times).
bool SameFileStamp(const struct ::stat& status, const struct ::stat& read_from);

/// True when a file whose read began at `started` and found it at `read_from` may be kept for
/// later: any change after the read shows in its times.
bool StampSettled(const struct ::stat& read_from, const ReadStart& started);

/// The identity of a file's status (device, inode, size, modification time), without digest.
FileIdentity FileIdentityOf(const struct ::stat& status);

}  // namespace quillar
