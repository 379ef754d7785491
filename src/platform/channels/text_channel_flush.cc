// A channel's data handed to the system, and a descriptor of its file kept for a wait for the
// disk that goes on while the run does.

#include "platform/channels/text_channel_state.h"
#include "platform/channels/text_channels.h"

namespace quillar {

std::pair<Fd, std::string> TextChannels::HandOverForDisk(int channel) {
  Channel& c = impl_->OpenSlot(channel, "flush");
  if (c.mode != Channel::Mode::kWrite || c.held) return {Fd(), c.name};
  impl_->WriteOut(c);
  Fd copy(fcntl(c.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) throw HostFailure("cannot write " + c.name + " to the disk", errno);
  return {std::move(copy), c.name};
}

}  // namespace quillar
