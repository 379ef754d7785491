#include "platform/text_channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/dos_names.h"
#include "platform/dos_text_reader.h"
#include "platform/failure.h"
#include "platform/held_files.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 15;
constexpr std::size_t kWriteBufferSize = 64 * 1024;
// OpenAppend looks this far back from the end for a Ctrl-Z that ends the data.
constexpr std::size_t kAppendWindow = 128;
constexpr char kCtrlZ = 26;
// The device number that stands for work files held in memory (their ids are the inodes).
constexpr dev_t kHeldDevice = static_cast<dev_t>(-1);

std::string Reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

// A failure of a host call; a full disk or a failing device is of its own kind.
Failure HostFailure(const std::string& what, int error) {
  return Failure(what + ": " + Reason(error), KindOfError(error));
}

// The name as DOS shows it in a message: capitals, no trailing blanks or point.
std::string Shown(std::string_view name) { return NormaliseDosName(name); }

struct Channel {
  enum class Mode { kClosed, kRead, kWrite };
  Mode mode = Mode::kClosed;
  int fd = -1;
  std::string name;  // as shown in messages
  dev_t device = 0;
  ino_t inode = 0;
  std::optional<DosTextReader> reader;
  std::string pending;          // written lines not yet handed to the system
  std::uint64_t file_size = 0;  // bytes of the file before `pending`
  // Appending over a Ctrl-Z: the file is cut there before the first byte goes out, so that
  // closing a channel that wrote nothing leaves the file as it was.
  std::optional<std::uint64_t> cut_at;
  // A file opened for writing is emptied when its channel is written out, not at the open:
  // ext4 writes a file that was cut to nothing out to the disk when it is closed, and the
  // working files are rewritten several times per archive. Bytes up to here are old ones.
  std::uint64_t old_length = 0;
  // A work file held in memory instead of `fd`; written lines go straight into it.
  std::shared_ptr<HeldFile> held;
  std::filesystem::path path;  // of a file open for writing
};

// Appends to a held file; once it has been written out, to the disk file too (a deleted
// one takes the bytes as an unlinked file would).
void WriteHeld(Channel& c, std::string_view bytes) {
  HeldFile& file = *c.held;
  file.data.append(bytes);
  if (file.state != HeldFile::State::kWrittenOut) return;
  const int fd = open(file.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  bool ok = fd >= 0;
  while (ok && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  const int error = errno;
  if (fd >= 0) close(fd);
  if (!ok) throw Failure("cannot write to " + c.name + ": " + Reason(error));
}

}  // namespace

struct TextChannels::Impl {
  const DosFileSystem& fs;
  fs::path cwd;
  std::array<Channel, kLastChannel + 1> channels;

  Channel& Slot(int channel) {
    if (channel < kFirstChannel || channel > kLastChannel) {
      throw Failure("channel " + std::to_string(channel) + " does not exist (1 to 15)");
    }
    return channels[channel];
  }

  Channel& OpenSlot(int channel, const char* operation) {
    Channel& c = Slot(channel);
    if (c.mode == Channel::Mode::kClosed) {
      throw Failure(std::string("cannot ") + operation + ": channel " + std::to_string(channel) +
                    " is not open");
    }
    return c;
  }

  Channel& WriteSlot(int channel, const char* operation) {
    Channel& c = OpenSlot(channel, operation);
    if (c.mode != Channel::Mode::kWrite) {
      throw Failure(std::string("cannot ") + operation + " " + c.name + ": channel " +
                    std::to_string(channel) + " is open for reading");
    }
    return c;
  }

  // The channel other than `except` that has the host file open, or 0.
  int ChannelOpenOn(dev_t device, ino_t inode, int except) const {
    for (int i = kFirstChannel; i <= kLastChannel; ++i) {
      const Channel& c = channels[i];
      if (i != except && c.mode != Channel::Mode::kClosed && c.device == device &&
          c.inode == inode) {
        return i;
      }
    }
    return 0;
  }

  void WritePending(Channel& c) {
    if (c.pending.empty() || c.held) return;
    if (c.cut_at) {
      if (ftruncate(c.fd, static_cast<off_t>(*c.cut_at)) != 0) {
        throw HostFailure("cannot write to " + c.name, errno);
      }
      c.cut_at.reset();
    }
    std::size_t done = 0;
    while (done < c.pending.size()) {
      const ssize_t n = write(c.fd, c.pending.data() + done, c.pending.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        // What went out is out; the rest stays pending for a later try or a cut.
        c.pending.erase(0, done);
        c.file_size += done;
        throw HostFailure("cannot write to " + c.name, error);
      }
      done += static_cast<std::size_t>(n);
    }
    c.file_size += done;
    c.pending.clear();
  }

  // Writes out pending data and cuts the file behind it when it was longer before.
  void WriteOut(Channel& c) {
    if (c.held) return;
    WritePending(c);
    if (c.old_length > c.file_size) {
      if (ftruncate(c.fd, static_cast<off_t>(c.file_size)) != 0) {
        throw HostFailure("cannot write to " + c.name, errno);
      }
    }
    c.old_length = 0;
  }

  void Close(Channel& c) {
    if (c.held) {
      // Where a write to the disk might fail, the file is written out now, as it would be
      // without holding it, and fails the same way.
      const std::shared_ptr<HeldFile> held = std::move(c.held);
      const std::string name = c.name;
      const bool writing = c.mode == Channel::Mode::kWrite;
      c = Channel();
      int error = 0;
      if (writing && held->state == HeldFile::State::kHeld &&
          !::quillar::SurelyFits(held->path, held->data.size()) &&
          !HeldFiles::Instance().WriteOut(held->path, &error)) {
        throw HostFailure("cannot write to " + name, error);
      }
      return;
    }
    std::optional<Failure> failure;
    if (c.mode == Channel::Mode::kWrite) {
      try {
        WriteOut(c);
      } catch (const Failure& f) {
        failure = f;
      }
    }
    if (close(c.fd) != 0 && !failure && c.mode == Channel::Mode::kWrite) {
      failure = HostFailure("cannot close " + c.name, errno);
    }
    c = Channel();
    if (failure) throw *failure;
  }

  // The host file that a name to be written names: the existing entry, else a new name in
  // capitals in the directory the name's path resolves to.
  struct WriteTarget {
    fs::path path;
    bool dos_name;  // the name may be given to a new file
  };
  WriteTarget PathForWriting(std::string_view name, const std::string& what) {
    const auto parent = fs.ResolveParent(name, cwd);
    if (!parent) throw Failure(what + ": path not found");
    if (parent->name.empty() || HasWildcard(parent->name)) {
      throw Failure(what + ": not a file name");
    }
    return {fs.HostPathFor(parent->host_directory, parent->name), IsDosName(parent->name)};
  }

  void OpenForWriting(int channel, std::string_view name, bool append) {
    Channel& c = Slot(channel);
    const std::string shown = Shown(name);
    const std::string what = "cannot open " + shown + (append ? " for appending" : " for writing");
    if (c.mode != Channel::Mode::kClosed) {
      throw Failure(what + ": channel " + std::to_string(channel) + " is already open");
    }
    HeldFiles::Aware aware;
    const auto [path, dos_name] = PathForWriting(name, what);
    HeldFiles& work = HeldFiles::Instance();
    if (work.enabled()) {
      std::shared_ptr<HeldFile> held = work.Find(path);
      // Appending is left to the disk file.
      if (held && append) {
        work.WriteOut(path);
        held.reset();
      }
      if (held) {
        if (const int other = ChannelOpenOn(kHeldDevice, held->id, channel)) {
          throw Failure(what + ": the file is open on channel " + std::to_string(other));
        }
        OpenHeld(c, shown, std::move(held), append);
        return;
      }
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      // An existing entry may be known by its alias; a new file needs a DOS name of its own.
      if (!dos_name) throw Failure(what + ": not a valid DOS file name");
      if (!append && errno == ENOENT && work.enabled() &&
          HeldFiles::IsWorkName(path.filename().native()) &&
          access(path.parent_path().c_str(), W_OK) == 0) {
        OpenHeld(c, shown, work.Create(path), false);
        return;
      }
    } else {
      if (S_ISDIR(st.st_mode)) throw Failure(what + ": it is a directory");
      // The owner's write bit is the DOS read-only attribute, also for root.
      if ((st.st_mode & S_IWUSR) == 0) throw Failure(what + ": read-only file");
      if (const int other = ChannelOpenOn(st.st_dev, st.st_ino, channel)) {
        throw Failure(what + ": the file is open on channel " + std::to_string(other));
      }
    }
    const int flags = O_CREAT | O_CLOEXEC | (append ? O_RDWR : O_WRONLY);
    const int fd = open(path.c_str(), flags, 0666);
    if (fd < 0) throw HostFailure(what, errno);
    if (fstat(fd, &st) != 0) {
      const int error = errno;
      close(fd);
      throw HostFailure(what, error);
    }
    std::uint64_t position = append ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (!append) c.old_length = static_cast<std::uint64_t>(st.st_size);
    if (append && position > 0) {
      const std::uint64_t window = position < kAppendWindow ? position : kAppendWindow;
      char tail[kAppendWindow];
      const ssize_t n = pread(fd, tail, window, static_cast<off_t>(position - window));
      if (n < 0) {
        const int error = errno;
        close(fd);
        throw HostFailure(what, error);
      }
      if (const void* z = std::memchr(tail, kCtrlZ, static_cast<std::size_t>(n))) {
        const auto offset = static_cast<std::uint64_t>(static_cast<const char*>(z) - tail);
        c.cut_at = position - window + offset;
        position = *c.cut_at;
      }
    }
    if (append && lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) {
      const int error = errno;
      close(fd);
      throw HostFailure(what, error);
    }
    c.mode = Channel::Mode::kWrite;
    c.fd = fd;
    c.path = path;
    c.name = shown;
    c.device = st.st_dev;
    c.inode = st.st_ino;
    c.file_size = position;
  }

  void OpenHeld(Channel& c, const std::string& shown, std::shared_ptr<HeldFile> held, bool append) {
    if (!append) held->data.clear();
    c.mode = Channel::Mode::kWrite;
    c.name = shown;
    c.path = held->path;
    c.device = kHeldDevice;
    c.inode = static_cast<ino_t>(held->id);
    c.held = std::move(held);
  }
};

TextChannels::TextChannels(const DosFileSystem& fs, std::filesystem::path cwd)
    : impl_(new Impl{fs, std::move(cwd), {}}) {}

TextChannels::~TextChannels() { CloseAll(); }

void TextChannels::OpenRead(int channel, std::string_view name) {
  Channel& c = impl_->Slot(channel);
  const std::string shown = Shown(name);
  const std::string what = "cannot open " + shown + " for reading";
  if (c.mode != Channel::Mode::kClosed) {
    throw Failure(what + ": channel " + std::to_string(channel) + " is already open");
  }
  HeldFiles::Aware aware;
  const auto path = impl_->fs.Resolve(name, impl_->cwd);
  if (!path) {
    const auto parent = impl_->fs.ResolveParent(name, impl_->cwd);
    throw Failure(what + (parent ? ": no such file" : ": path not found"));
  }
  if (std::shared_ptr<HeldFile> held = HeldFiles::Instance().Find(*path)) {
    // A writer on another channel has put its lines into the held file already.
    c.mode = Channel::Mode::kRead;
    c.name = shown;
    c.device = kHeldDevice;
    c.inode = static_cast<ino_t>(held->id);
    c.reader.emplace(std::string_view(held->data));
    c.held = std::move(held);
    return;
  }
  const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(what + ": " + Reason(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    throw Failure(what + ": " + Reason(error));
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    throw Failure(what + ": it is a directory");
  }
  // A reader sees what another channel has written to the same file so far.
  if (const int writer = impl_->ChannelOpenOn(st.st_dev, st.st_ino, channel)) {
    Channel& w = impl_->channels[writer];
    if (w.mode == Channel::Mode::kWrite) {
      try {
        impl_->WriteOut(w);
      } catch (const Failure&) {
        close(fd);
        throw;
      }
    }
  }
  c.mode = Channel::Mode::kRead;
  c.fd = fd;
  c.name = shown;
  c.device = st.st_dev;
  c.inode = st.st_ino;
  c.reader.emplace(fd);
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
    throw Failure("cannot read from " + c.name + ": " + Reason(e.code().value()));
  }
  return line;
}

bool TextChannels::AtEndOfFile(int channel) {
  Channel& c = impl_->OpenSlot(channel, "test for the end of file");
  if (c.mode != Channel::Mode::kRead) return true;
  try {
    return c.reader->AtEnd();
  } catch (const std::system_error& e) {
    throw Failure("cannot read from " + c.name + ": " + Reason(e.code().value()));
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

bool TextChannels::SurelyFits(int channel, std::uint64_t more_bytes) {
  Channel& c = impl_->WriteSlot(channel, "measure");
  const std::uint64_t length = c.held ? c.held->data.size() : c.file_size + c.pending.size();
  return ::quillar::SurelyFits(c.path, length + more_bytes);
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
    if (c.held->state == HeldFile::State::kWrittenOut &&
        truncate(c.held->path.c_str(), static_cast<off_t>(length)) != 0) {
      throw Failure("cannot cut " + c.name + ": " + Reason(errno));
    }
    return;
  }
  if (length >= c.file_size) {
    // Only pending data goes; nothing needs the system.
    c.pending.resize(static_cast<std::size_t>(length - c.file_size));
    return;
  }
  c.pending.clear();
  c.cut_at.reset();
  if (ftruncate(c.fd, static_cast<off_t>(length)) != 0 ||
      lseek(c.fd, static_cast<off_t>(length), SEEK_SET) < 0) {
    throw HostFailure("cannot cut " + c.name, errno);
  }
  c.file_size = length;
}

void TextChannels::Flush(int channel, bool to_disk) {
  Channel& c = impl_->OpenSlot(channel, "flush");
  if (c.mode != Channel::Mode::kWrite || c.held) return;
  impl_->WriteOut(c);
  if (to_disk && fdatasync(c.fd) != 0) {
    throw HostFailure("cannot write " + c.name + " to the disk", errno);
  }
}

void TextChannels::DeleteFiles(std::string_view name) {
  const std::string shown = Shown(name);
  HeldFiles::Aware aware;
  const auto parent = impl_->fs.ResolveParent(name, impl_->cwd);
  if (!parent) throw Failure("cannot delete " + shown + ": path not found");
  if (parent->name.empty()) throw Failure("cannot delete " + shown + ": not a file name");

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
    if (entry.read_only) throw Failure(what + ": read-only file");
    if (const auto held = HeldFiles::Instance().Find(path)) {
      if (const int channel = impl_->ChannelOpenOn(kHeldDevice, held->id, 0)) {
        throw Failure(what + ": the file is open on channel " + std::to_string(channel));
      }
      HeldFiles::Instance().Remove(path);
      continue;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
      if (const int channel = impl_->ChannelOpenOn(st.st_dev, st.st_ino, 0)) {
        throw Failure(what + ": the file is open on channel " + std::to_string(channel));
      }
    }
    if (unlink(path.c_str()) != 0) throw Failure(what + ": " + Reason(errno));
  }
}

}  // namespace quillar
