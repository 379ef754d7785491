/*
 * Passes every line of a channel to the caller's function through the text channels.
 */
#include "platform/host/host_platform.h"

namespace quillar {

void HostPlatform::ReadEveryLine(int channel, const std::function<void(std::string_view)>& line) {
  channels_.ReadEveryLine(channel, line);
}

}  // namespace quillar
