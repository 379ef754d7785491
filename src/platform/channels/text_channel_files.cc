// The channels' operations beyond reading and writing lines: the length of a file being
// written, cutting it back, flushing it to the disk, and deleting files.

#include "platform/channels/text_channel_state.h"
#include "platform/channels/text_channels.h"

namespace quillar {

// False means only that the room is not known to suffice, not that the bytes will not fit.
bool TextChannels::SurelyFits(int channel, std::uint64_t more_bytes) {
  Channel& c = impl_->WriteSlot(channel, "measure");
  const std::uint64_t length = c.held ? c.held->data.size() : c.file_size + c.pending.size();
  // Only the run's shortcuts reckon the room; without them nothing is taken to fit.
  HeldFiles* const held_files = impl_->fs.held_files();
  // What is asked about is the whole file's length after the addition, not the added bytes alone.
  return held_files != nullptr && held_files->SurelyFits(c.path, length + more_bytes);
}

std::uint64_t TextChannels::Length(int channel) {
  Channel& c = impl_->WriteSlot(channel, "measure");
  if (c.held) return c.held->data.size();
  return c.file_size + c.pending.size();
}

void TextChannels::Truncate(int channel, std::uint64_t length) {
  Channel& c = impl_->WriteSlot(channel, "cut");
  const std::uint64_t current = c.held ? c.held->data.size() : c.file_size + c.pending.size();
  if (length > current) {
    throw Failure("cannot cut " + c.name + " to " + std::to_string(length) +
                  " bytes: it is shorter");
  }
  if (c.held) {
    c.held->data.resize(static_cast<std::size_t>(length));
    // A held file in this state has a host file under its path as well, which must be cut to the
    // same length as the bytes in memory.
    if (c.held->state == HeldFile::State::kWrittenOut &&
        truncate(c.held->path.c_str(), static_cast<off_t>(length)) != 0) {
      throw HostFailure("cannot cut " + c.name, errno);
    }
    return;
  }
  // With 100 bytes in the file and 20 pending, a cut to 110 keeps 10 pending bytes and a cut to
  // 100 keeps none; a cut to 60 goes on to the host file below.
  if (length >= c.file_size) {
    // Only pending data goes; nothing needs the system.
    c.pending.resize(static_cast<std::size_t>(length - c.file_size));
    return;
  }
  c.pending.clear();
  c.cut_at.reset();
  // ftruncate leaves the descriptor's offset where it was; without the seek, a later write at the
  // old offset would leave a gap of NULs.
  if (ftruncate(c.fd.get(), static_cast<off_t>(length)) != 0 ||
      lseek(c.fd.get(), static_cast<off_t>(length), SEEK_SET) < 0) {
    throw HostFailure("cannot cut " + c.name, errno);
  }
  c.file_size = length;
}

void TextChannels::Flush(int channel, bool to_disk) {
  Channel& c = impl_->OpenSlot(channel, "flush");
  if (c.mode != Channel::Mode::kWrite || c.held) return;
  impl_->WriteOut(c);
  // The pending bytes must have gone to the system first, since fdatasync knows nothing of what is
  // still in the channel's own buffer.
  if (to_disk && fdatasync(c.fd.get()) != 0) {
    throw HostFailure("cannot write " + c.name + " to the disk", errno);
  }
}

void TextChannels::DeleteFiles(std::string_view name) {
  const std::string shown = Shown(name);
  HeldFiles* const held_files = impl_->fs.held_files();
  HeldFiles::Aware aware(held_files);
  const auto parent = impl_->fs.ResolveParent(name, impl_->cwd);
  if (!parent) throw Failure("cannot delete " + shown + ": path not found");
  if (parent->name.empty()) throw Failure("cannot delete " + shown + ": not a file name");

  // The matches are gathered in full before the first one is deleted, so the listing never runs
  // over a directory that is being changed by it.
  std::vector<DosDirEntry> matches;
  auto take = [&matches](DosDirEntry entry) {
    // Only normal files: hidden host files and directories are never deleted.
    if (entry.is_regular && !entry.is_directory && !entry.hidden) {
      matches.push_back(std::move(entry));
    }
  };
  if (HasWildcard(parent->name)) {
    for (DosDirEntry& entry : impl_->fs.List(parent->host_directory, parent->name)) {
      take(std::move(entry));
    }
  } else if (auto entry = impl_->fs.Find(parent->host_directory, parent->name)) {
    take(std::move(*entry));
  }
  if (matches.empty()) throw Failure("cannot delete " + shown + ": no such file");

  // As DOS does, the deletion stops at the first match that cannot go.
  for (const DosDirEntry& entry : matches) {
    const fs::path path = parent->host_directory / entry.host_name;
    const std::string what = "cannot delete " + entry.name;
    // Matches before this one stay deleted: with A, a read-only B and C, A is gone while B and C
    // remain.
    if (entry.read_only) throw Failure(what + ": read-only file");
    // Held files are looked up first: one found here is matched to open channels by its own id in
    // place of a device and inode, and is removed without an unlink.
    if (const auto held = held_files != nullptr ? held_files->Find(path) : nullptr) {
      if (const int channel = impl_->ChannelOpenOn(kHeldDevice, held->id, 0)) {
        throw Failure(what + ": the file is open on channel " + std::to_string(channel));
      }
      held_files->Remove(path);
      continue;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
      // Comparing device and inode also finds a file that was opened under another name. When stat
      // fails this check is passed over, and unlink's result decides.
      if (const int channel = impl_->ChannelOpenOn(st.st_dev, st.st_ino, 0)) {
        throw Failure(what + ": the file is open on channel " + std::to_string(channel));
      }
    }
    if (unlink(path.c_str()) != 0) throw Failure(what + ": " + DescribeError(errno));
  }
}

}  // namespace quillar
