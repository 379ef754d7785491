/*
 * Reduces file statuses to comparable values: a stamp to match two statuses or weigh one against
 * its read's start, and an identity with its time in nanoseconds.
 */
#include "platform/archivers/file_stamp.h"

namespace quillar {

bool SameFileStamp(const struct stat& status, const struct stat& read_from) {
  // The kind is checked on `status` alone, so a pipe or folder never matches.
  return S_ISREG(status.st_mode) && FileStamp::Of(status) == FileStamp::Of(read_from);
}

bool StampSettled(const struct stat& read_from, const ReadStart& started) {
  return FileStamp::Of(read_from).SettledFor(started);
}

FileIdentity FileIdentityOf(const struct ::stat& status) {
  FileIdentity identity;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = static_cast<std::uint64_t>(status.st_size);
  identity.modified_ns = Nanoseconds(status.st_mtim);
  return identity;
}

}  // namespace quillar
