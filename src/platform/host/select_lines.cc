// Lines of a large text file selected on several threads at once.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "platform/channels/plain_lines.h"
#include "platform/dos/held_files.h"
#include "platform/host/host_platform.h"
#include "platform/process/fd.h"

namespace quillar {

std::optional<std::vector<std::string>> HostPlatform::SelectLines(std::string_view name,
                                                                  const FileIdentity& identity,
                                                                  const LineBatchFilter& keep) {
  HeldFiles::Aware aware(fs_.held_files());
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  // A file held in memory or open on a channel is read through the channels, which know
  // what was written to it.
  if (!host || (fs_.held_files() != nullptr && fs_.held_files()->Holds(*host))) {
    return std::nullopt;
  }
  const Fd fd(open(host->c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (IdentityOf(st) != identity || channels_.OpenOn(st.st_dev, st.st_ino)) return std::nullopt;
  PlainLineSplit split;
  split.threads = std::clamp(std::thread::hardware_concurrency(), 1u, split.threads);
  return SelectPlainLines(fd.get(), identity.size, keep, split);
}

}  // namespace quillar
