/*
 * Lets libzip read an archive through a descriptor opened here, so that the status, the bytes and
 * the optional SHA-256 all belong to the same open file. libzip drives it through one callback,
 * which keeps a current position and answers its commands to seek, read and report errors. Reads
 * that follow on from the last one go through a read-ahead buffer, scattered ones straight to the
 * file. Bytes are given to the hasher as they are delivered, and Digest closes that account.
 */
#include "platform/archivers/zip/zip_file_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/archivers/zip/libzip_calls.h"
#include "platform/dos/file_times.h"
#include "platform/interfaces/failure.h"

namespace quillar {

std::unique_ptr<ZipFileSource> ZipFileSource::Open(const std::filesystem::path& path,
                                                   const Sha256Hasher* hasher) {
  // Before the file is looked at: a change after this shows in its times once they settle.
  const ReadStart started = ReadStartsNow();
  std::unique_ptr<ZipFileSource> source(new ZipFileSource);
  // Done before anything can fail, because the destructor finishes `error_` even for a source that
  // is dropped half opened.
  Libzip().error_init(&source->error_);
  source->fd_ = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // Out of descriptors is the run's failure, not libzip's verdict on the file.
  if (!source->fd_.valid()) ThrowIfOutOfResources(errno, "cannot open " + path.string());
  // The status comes from the descriptor, not the path, so it describes the file being read even
  // if the name is given to another one meanwhile.
  if (!source->fd_.valid() || ::fstat(source->fd_.get(), &source->read_from_) != 0 ||
      !S_ISREG(source->read_from_.st_mode)) {
    return nullptr;
  }
  if (hasher != nullptr) {
    source->sha256_.emplace(*hasher, source->fd_.get(), source->read_from_, started);
  }
  return source;
}

ZipFileSource::~ZipFileSource() { Libzip().error_fini(&error_); }

// libzip keeps the bare `this` as the callback's state, so the object must outlive the handle that
// reads through it.
zip_source_t* ZipFileSource::NewSource(zip_error_t* error) {
  return Libzip().source_function_create(&ZipFileSource::Call, this, error);
}

std::optional<Sha256> ZipFileSource::Digest() {
  if (!sha256_) return std::nullopt;
  std::optional<Sha256> digest = sha256_->Finish();
  // The hasher is used up: a second call gives nothing, and later reads are no longer hashed.
  sha256_.reset();
  return digest;
}

// The -1 only tells libzip that a command failed; it fetches the details from `error_` with
// ZIP_SOURCE_ERROR.
zip_int64_t ZipFileSource::Fail(int code, int system_error) {
  Libzip().error_set(&error_, code, system_error);
  return -1;
}

void ZipFileSource::Hash(std::uint64_t offset, const char* bytes, std::size_t count) {
  if (sha256_) sha256_->Read(offset, std::string_view(bytes, count));
}

zip_int64_t ZipFileSource::Read(char* into, std::uint64_t length) {
  // libzip reads the headers in small pieces here and there, and a member's data on from
  // where it stopped, in pieces of a few KB: only the latter are worth reading ahead.
  const bool streaming = position_ == last_end_ && length >= kStreamingPiece;
  std::uint64_t done = 0;
  while (done < length) {
    const std::uint64_t at = position_ + done;
    // The buffer may cover only part of a request: with 500 bytes held from offset 1000, a read of
    // 300 at 1400 copies 100 here, and the next pass deals with the 200 from 1500.
    if (ahead_ && at >= ahead_at_ && at < ahead_at_ + ahead_size_) {
      const std::size_t from = static_cast<std::size_t>(at - ahead_at_);
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(length - done, ahead_size_ - from));
      std::memcpy(into + done, ahead_.get() + from, count);
      Hash(at, into + done, count);
      done += count;
      continue;
    }
    const std::uint64_t left = length - done;
    // A remainder of kAhead or more gains nothing from the buffer and is read straight into
    // libzip's memory. The same path serves when the buffer cannot be allocated.
    if (streaming && left < kAhead) {
      if (!ahead_) ahead_.reset(new (std::nothrow) char[kAhead]);
      if (ahead_) {
        const std::int64_t got = ReadUpToAt(fd_.get(), ahead_.get(), kAhead, at);
        // The range is updated before the error is looked at: the old bytes may be overwritten by
        // now, and a failed read must leave the buffer marked empty.
        ahead_at_ = at;
        ahead_size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        if (got < 0) return Fail(ZIP_ER_READ, errno);
        if (got == 0) break;
        // Nothing is counted or hashed yet; the next pass copies from the filled buffer, so bytes
        // read ahead but never asked for do not reach the hasher.
        continue;
      }
    }
    const std::int64_t got = ReadUpToAt(fd_.get(), into + done, static_cast<std::size_t>(left), at);
    if (got < 0) return Fail(ZIP_ER_READ, errno);
    Hash(at, into + done, static_cast<std::size_t>(got));
    done += static_cast<std::uint64_t>(got);
    break;  // all there was
  }
  // Reached only without an error, so a failed read leaves the position where it was. At the end
  // of the file `done` is short or 0.
  position_ += done;
  last_end_ = position_;
  return static_cast<zip_int64_t>(done);
}

zip_int64_t ZipFileSource::Call(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
  ZipFileSource& source = *static_cast<ZipFileSource*>(self);
  const auto size = static_cast<std::uint64_t>(source.read_from_.st_size);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // The read-ahead buffer can stay, as it is keyed by file offset and not by position.
      source.position_ = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return source.Read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:  // the object is its archive's, and goes with it
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) return source.Fail(ZIP_ER_INVAL, 0);
      auto* stat = static_cast<zip_stat_t*>(data);
      Libzip().stat_init(stat);
      stat->size = size;
      stat->mtime = source.read_from_.st_mtime;
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return Libzip().error_to_data(&source.error_, data, length);
    case ZIP_SOURCE_SEEK: {
      if (length < sizeof(zip_source_args_seek_t)) return source.Fail(ZIP_ER_INVAL, 0);
      const auto* seek = static_cast<const zip_source_args_seek_t*>(data);
      std::int64_t base = 0;
      switch (seek->whence) {
        case SEEK_SET:
          break;
        case SEEK_CUR:
          base = static_cast<std::int64_t>(source.position_);
          break;
        case SEEK_END:
          base = static_cast<std::int64_t>(size);
          break;
        default:
          return source.Fail(ZIP_ER_INVAL, 0);
      }
      const std::int64_t to = base + seek->offset;
      // The end itself is a valid position, one past it is not: in a file of 1000 bytes, SEEK_END
      // with -22 gives 978, with 0 gives 1000, and with 1 is refused, leaving the position
      // unchanged.
      if (to < 0 || static_cast<std::uint64_t>(to) > size) return source.Fail(ZIP_ER_INVAL, 0);
      source.position_ = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source.position_);
    case ZIP_SOURCE_SUPPORTS:
      // Announces reading and seeking but no writing, in keeping with the read-only descriptor.
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      return source.Fail(ZIP_ER_OPNOTSUPP, 0);
  }
}

}  // namespace quillar
