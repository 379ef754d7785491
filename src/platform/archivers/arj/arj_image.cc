/*
 * Reads small ARJ archives whole into memory and lets a later extraction reuse the bytes a test
 * has read. ArjImageFor hands out the kept image while the file's stamp still matches, else reads
 * the file afresh. It does not store what it reads: the caller passes the image to KeepArjImage
 * for that.
 */
#include "platform/archivers/arj/arj_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/archivers/file_stamp.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"

namespace quillar {
namespace {}  // namespace

std::optional<ArjImage> ReadArjAtOnce(const std::filesystem::path& archive) {
  const ReadStart started = ReadStartsNow();
  Fd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    ThrowIfOutOfResources(errno, "cannot open " + archive.string());
    return std::nullopt;
  }
  ArjImage image;
  // Asks the open descriptor, not the path, so the status belongs to the file being read even if
  // the path is replaced meanwhile.
  if (::fstat(fd.get(), &image.read_from) != 0 || !S_ISREG(image.read_from.st_mode) ||
      image.read_from.st_size > kArjReadAtOnce) {
    return std::nullopt;
  }
  auto bytes =
      std::make_shared<std::string>(static_cast<std::size_t>(image.read_from.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::read(fd.get(), bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    // An early end or an error leaves `done` short, which the size check below turns into no
    // image.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A file that changed size under us is walked as it is.
  if (done != bytes->size()) return std::nullopt;
  image.bytes = std::move(bytes);
  image.started = started;
  return image;
}

std::optional<ArjImage> ArjImageFor(const std::filesystem::path& archive, const struct stat* status,
                                    KeptArjImage* kept) {
  if (kept == nullptr) return std::nullopt;
  KeptArjImage& last = *kept;
  {
    std::lock_guard lock(last.mutex);
    if (last.image.bytes) {
      struct stat now;
      if ((status == nullptr || status->st_mode == 0) && ::stat(archive.c_str(), &now) == 0) {
        status = &now;
      }
      if (status != nullptr && status->st_mode != 0 &&
          SameFileStamp(*status, last.image.read_from)) {
        return last.image;
      }
      // The stale image is dropped here, and the lock is released before the file is read again.
      last.image = {};
    }
  }
  return ReadArjAtOnce(archive);
}

std::optional<ArjImage> KeepArjImage(KeptArjImage& last, ArjImage image) {
  // An unsettled image goes straight back to the caller, and the slot stays as it was.
  if (!StampSettled(image.read_from, image.started)) return image;
  std::lock_guard lock(last.mutex);
  ArjImage replaced = std::move(last.image);
  last.image = std::move(image);
  return replaced;
}

}  // namespace quillar
