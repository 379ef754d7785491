// The host platform's waits for the disk taken off the run's path: the data is written at
// once, and a thread of the platform waits for the disk while the run goes on.

#include <fcntl.h>

#include "platform/host/host_platform.h"
#include "platform/interfaces/failure.h"

namespace quillar {

DiskFlush HostPlatform::StartFlushChannel(int channel) {
  auto [fd, name] = channels_.HandOverForDisk(channel);
  if (!fd.valid()) return 0;
  return flusher_.Start(std::move(fd), "cannot write " + name + " to the disk");
}

DiskFlush HostPlatform::StartFlushChannelAfter(int channel, std::string_view own_file) {
  HeldOwnFile& held = HeldOwn(own_file);
  Fd first(::fcntl(held.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!first.valid()) {
    throw HostFailure("cannot write " + (cwd_ / kOwnFolder / std::string(own_file)).string(),
                      errno);
  }
  auto [fd, name] = channels_.HandOverForDisk(channel);
  if (!fd.valid()) {
    SyncOwnFile(own_file);
    return 0;
  }
  return flusher_.Start(std::move(fd), "cannot write " + name + " to the disk", {},
                        std::move(first),
                        "cannot write " + (cwd_ / kOwnFolder / std::string(own_file)).string());
}

DiskFlush HostPlatform::StartAppendOwnLine(std::string_view file, std::string_view line) {
  OwnLineWritten written = WriteOwnLine(file, line);
  return flusher_.Start(std::move(written.fd), "cannot write " + written.path.string(),
                        written.created ? written.path.parent_path() : std::filesystem::path());
}

bool HostPlatform::FlushEnded(DiskFlush flush) { return flush == 0 || flusher_.Ended(flush); }

void HostPlatform::FinishFlush(DiskFlush flush) {
  if (flush != 0) flusher_.Finish(flush);
}

}  // namespace quillar
