#pragma once

// The state behind TextChannels, shared by the two files that implement it: the record of
// one channel and the table of channels with the operations the public ones are made of.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/channels/dos_text_reader.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/held_files.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"

namespace quillar {
namespace text_channel {

namespace fs = std::filesystem;

inline constexpr int kFirstChannel = 1;
inline constexpr int kLastChannel = 15;
inline constexpr std::size_t kWriteBufferSize = 64 * 1024;
// OpenAppend looks this far back from the end for a Ctrl-Z that ends the data.
inline constexpr std::size_t kAppendWindow = 128;
inline constexpr char kCtrlZ = 26;
// The device number that stands for work files held in memory (their ids are the inodes).
inline constexpr dev_t kHeldDevice = static_cast<dev_t>(-1);

// The name as DOS shows it in a message: capitals, no trailing blanks or point.
inline std::string Shown(std::string_view name) { return NormaliseDosName(name); }

struct Channel {
  enum class Mode { kClosed, kRead, kWrite };
  Mode mode = Mode::kClosed;
  Fd fd;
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

/// Where the first Ctrl-Z in the last bytes of a file of `size` bytes is: an append goes
/// over it. Nothing when there is none; throws `Failure` (`what`) when the file cannot be read.
std::optional<std::uint64_t> CtrlZInTail(int fd, std::uint64_t size, const std::string& what);
/// Appends to a held file, and to its disk file once it has been written out.
void WriteHeld(Channel& c, std::string_view bytes);

}  // namespace text_channel

// The two files that implement TextChannels include this header only.
using namespace text_channel;  // NOLINT: an internal header

struct TextChannelTable {
  const DosFileSystem& fs;
  fs::path cwd;
  /// The block of the last file reader that ended, for the next one; before the channels,
  /// whose readers give their blocks back as they go.
  std::unique_ptr<char[]> spare_buffer;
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
      if (ftruncate(c.fd.get(), static_cast<off_t>(*c.cut_at)) != 0) {
        throw HostFailure("cannot write to " + c.name, errno);
      }
      c.cut_at.reset();
    }
    std::size_t done = 0;
    while (done < c.pending.size()) {
      const ssize_t n = write(c.fd.get(), c.pending.data() + done, c.pending.size() - done);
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
      if (ftruncate(c.fd.get(), static_cast<off_t>(c.file_size)) != 0) {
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
      HeldFiles* const held_files = fs.held_files();
      if (writing && held->state == HeldFile::State::kHeld && held_files != nullptr &&
          !held_files->SurelyFits(held->path, held->data.size()) &&
          !held_files->WriteOut(held->path, &error)) {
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
    if (c.fd.Close() != 0 && !failure && c.mode == Channel::Mode::kWrite) {
      failure = HostFailure("cannot close " + c.name, errno);
    }
    c = Channel();
    if (failure) throw *failure;
  }

  // The host file that a name to be written names: the existing entry, else a new name in
  // capitals in the directory the name's path resolves to.
  struct WriteTarget {
    fs::path path;
    std::string directory;  // the host directory, as text
    std::string host_name;  // the name in it
    bool dos_name;          // the name may be given to a new file
  };
  WriteTarget PathForWriting(std::string_view name, const std::string& what) {
    auto parent = fs.ResolveParentText(name, cwd);
    if (!parent) throw Failure(what + ": path not found");
    if (parent->name.empty() || HasWildcard(parent->name)) {
      throw Failure(what + ": not a file name");
    }
    WriteTarget target;
    target.dos_name = IsDosName(parent->name);
    if (!dos_paths::IsClean(parent->host_directory)) {
      target.path = fs.HostPathFor(fs::path(parent->host_directory), parent->name);
      target.directory = target.path.parent_path().native();
      target.host_name = target.path.filename().native();
      return target;
    }
    // Built as text and taken apart once.
    target.host_name = fs.HostNameFor(parent->host_directory, parent->name);
    std::string whole = parent->host_directory;
    dos_paths::AppendName(whole, target.host_name);
    target.path = fs::path(std::move(whole));
    target.directory = std::move(parent->host_directory);
    return target;
  }

  void OpenForWriting(int channel, std::string_view name, bool append) {
    Channel& c = Slot(channel);
    const std::string shown = Shown(name);
    const std::string what = "cannot open " + shown + (append ? " for appending" : " for writing");
    if (c.mode != Channel::Mode::kClosed) {
      throw Failure(what + ": channel " + std::to_string(channel) + " is already open");
    }
    HeldFiles* const work = fs.held_files();
    HeldFiles::Aware aware(work);
    const WriteTarget target = PathForWriting(name, what);
    const fs::path& path = target.path;
    const bool dos_name = target.dos_name;
    if (work != nullptr) {
      std::shared_ptr<HeldFile> held = work->Find(path);
      // Appending is left to the disk file.
      if (held && append) {
        work->WriteOut(path);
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
      if (!append && errno == ENOENT && work != nullptr &&
          HeldFiles::IsWorkName(target.host_name) && access(target.directory.c_str(), W_OK) == 0) {
        OpenHeld(c, shown, work->Create(path), false);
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
    Fd fd(open(path.c_str(), flags, 0666));
    if (!fd.valid()) throw HostFailure(what, errno);
    if (fstat(fd.get(), &st) != 0) throw HostFailure(what, errno);
    std::uint64_t position = append ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (!append) c.old_length = static_cast<std::uint64_t>(st.st_size);
    if (append) {
      c.cut_at = CtrlZInTail(fd.get(), position, what);
      if (c.cut_at) position = *c.cut_at;
    }
    if (append && lseek(fd.get(), static_cast<off_t>(position), SEEK_SET) < 0) {
      throw HostFailure(what, errno);
    }
    c.mode = Channel::Mode::kWrite;
    c.fd = std::move(fd);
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

}  // namespace quillar
