#include "platform/text_channel_state.h"
#include "platform/text_channels.h"

namespace quillar {

void TextChannels::ReadEveryLine(int channel, const std::function<void(std::string_view)>& each) {
  Channel& c = impl_->OpenSlot(channel, "read");
  if (c.mode != Channel::Mode::kRead) {
    throw Failure("cannot read from " + c.name + ": it is open for writing");
  }
  // One line buffer for all: a large file's lines cost no allocation and no call each
  // through the channel table.
  std::string line;
  for (;;) {
    try {
      if (!c.reader->ReadLine(line)) return;
    } catch (const std::system_error& e) {
      throw Failure("cannot read from " + c.name + ": " + DescribeError(e.code().value()));
    }
    each(line);
  }
}

}  // namespace quillar
