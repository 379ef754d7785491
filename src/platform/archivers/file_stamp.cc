#include "platform/archivers/file_stamp.h"

namespace quillar {

bool SameFileStamp(const struct stat& status, const struct stat& read_from) {
  return S_ISREG(status.st_mode) && FileStamp::Of(status) == FileStamp::Of(read_from);
}

bool StampSettled(const struct stat& read_from, const ReadStart& started) {
  return FileStamp::Of(read_from).SettledFor(started);
}

}  // namespace quillar
