#include "platform/channels/text_channels.h"

#include "platform/channels/text_channel_state.h"

namespace quillar {
namespace text_channel {

// Where the first Ctrl-Z in the last bytes of a file of `size` bytes is: an append goes over
// it, as DOS programs append to a text file. Nothing when there is none.
std::optional<std::uint64_t> CtrlZInTail(int fd, std::uint64_t size, const std::string& what) {
  if (size == 0) return std::nullopt;
  const std::uint64_t window = size < kAppendWindow ? size : kAppendWindow;
  char tail[kAppendWindow];
  const ssize_t n = pread(fd, tail, window, static_cast<off_t>(size - window));
  if (n < 0) throw HostFailure(what, errno);
  const void* z = std::memchr(tail, kCtrlZ, static_cast<std::size_t>(n));
  if (z == nullptr) return std::nullopt;
  return size - window + static_cast<std::uint64_t>(static_cast<const char*>(z) - tail);
}

// Appends to a held file; once it has been written out, to the disk file too (a deleted
// one takes the bytes as an unlinked file would).
void WriteHeld(Channel& c, std::string_view bytes) {
  HeldFile& file = *c.held;
  file.data.append(bytes);
  if (file.state != HeldFile::State::kWrittenOut) return;
  const Fd fd(open(file.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd.valid() || !WriteAll(fd.get(), bytes))
    throw HostFailure("cannot write to " + c.name, errno);
}

}  // namespace text_channel

TextChannels::TextChannels(const DosFileSystem& fs, std::filesystem::path cwd)
    : impl_(new TextChannelTable{fs, std::move(cwd), nullptr, {}}) {}

TextChannels::~TextChannels() { CloseAll(); }

void TextChannels::OpenRead(int channel, std::string_view name) {
  Channel& c = impl_->Slot(channel);
  const std::string shown = Shown(name);
  const std::string what = "cannot open " + shown + " for reading";
  if (c.mode != Channel::Mode::kClosed) {
    throw Failure(what + ": channel " + std::to_string(channel) + " is already open");
  }
  HeldFiles* const held_files = impl_->fs.held_files();
  HeldFiles::Aware aware(held_files);
  struct stat found {};
  const std::optional<std::string> path = impl_->fs.ResolveText(name, impl_->cwd, found);
  if (!path) {
    const auto parent = impl_->fs.ResolveParent(name, impl_->cwd);
    throw Failure(what + (parent ? ": no such file" : ": path not found"));
  }
  if (std::shared_ptr<HeldFile> held =
          held_files != nullptr ? held_files->Find(std::string_view(*path)) : nullptr) {
    // A writer on another channel has put its lines into the held file already.
    c.mode = Channel::Mode::kRead;
    c.name = shown;
    c.device = kHeldDevice;
    c.inode = static_cast<ino_t>(held->id);
    c.reader.emplace(std::string_view(held->data));
    c.held = std::move(held);
    return;
  }
  Fd fd(open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) throw Failure(what + ": " + DescribeError(errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) throw Failure(what + ": " + DescribeError(errno));
  if (S_ISDIR(st.st_mode)) throw Failure(what + ": it is a directory");
  // A reader sees what another channel has written to the same file so far.
  if (const int writer = impl_->ChannelOpenOn(st.st_dev, st.st_ino, channel)) {
    Channel& w = impl_->channels[writer];
    if (w.mode == Channel::Mode::kWrite) {
      impl_->WriteOut(w);
    }
  }
  c.mode = Channel::Mode::kRead;
  c.reader.emplace(fd.get(), impl_->spare_buffer);
  c.fd = std::move(fd);
  c.name = shown;
  c.device = st.st_dev;
  c.inode = st.st_ino;
}

void TextChannels::OpenWrite(int channel, std::string_view name) {
  impl_->OpenForWriting(channel, name, false);
}

void TextChannels::OpenAppend(int channel, std::string_view name) {
  impl_->OpenForWriting(channel, name, true);
}

std::string TextChannels::ReadLine(int channel) {
  Channel& c = impl_->OpenSlot(channel, "read");
  if (c.mode != Channel::Mode::kRead) {
    throw Failure("cannot read from " + c.name + ": it is open for writing");
  }
  std::string line;
  try {
    if (!c.reader->ReadLine(line)) throw Failure("cannot read from " + c.name + ": end of file");
  } catch (const std::system_error& e) {
    throw Failure("cannot read from " + c.name + ": " + DescribeError(e.code().value()));
  }
  return line;
}

bool TextChannels::AtEndOfFile(int channel) {
  Channel& c = impl_->OpenSlot(channel, "test for the end of file");
  if (c.mode != Channel::Mode::kRead) return true;
  try {
    return c.reader->AtEnd();
  } catch (const std::system_error& e) {
    throw Failure("cannot read from " + c.name + ": " + DescribeError(e.code().value()));
  }
}

void TextChannels::WriteLine(int channel, std::string_view text) {
  Channel& c = impl_->WriteSlot(channel, "write to");
  if (c.held) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    WriteHeld(c, line);
    return;
  }
  c.pending.append(text);
  c.pending.append("\r\n");
  if (c.pending.size() >= kWriteBufferSize) impl_->WritePending(c);
}

void TextChannels::CloseChannel(int channel) {
  Channel& c = impl_->Slot(channel);
  if (c.mode == Channel::Mode::kClosed) return;
  impl_->Close(c);
}

bool TextChannels::OpenOn(dev_t device, ino_t inode) const {
  return impl_->ChannelOpenOn(device, inode, /*except=*/0) != 0;
}

void TextChannels::CloseAll() noexcept {
  for (int i = kFirstChannel; i <= kLastChannel; ++i) {
    Channel& c = impl_->channels[i];
    if (c.mode == Channel::Mode::kClosed) continue;
    try {
      impl_->Close(c);
    } catch (...) {
      // Closing at the end reports nothing; the channel is closed all the same.
    }
  }
}

}  // namespace quillar
