#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/archivers/content_digest.h"
#include "platform/interfaces/platform.h"
#include "platform/process/fd.h"

namespace quillar {

/// A ZIP archive's host file as libzip reads it when it is too large to read whole: through a
/// descriptor of this object, at the offsets libzip asks for, read ahead where libzip reads on
/// through a member's data. With a hasher, the SHA-256 of the file's bytes is taken from the
/// bytes libzip is given (StreamedSha256), so that a test that reads the archive reads it once.
class ZipFileSource {
 public:
  /// Opens the file; nothing when it cannot be opened or is no regular file (libzip's own
  /// opening then says why, in its words). Throws when the process is out of descriptors.
  static std::unique_ptr<ZipFileSource> Open(const std::filesystem::path& path,
                                             const Sha256Hasher* hasher);
  ~ZipFileSource();
  ZipFileSource(const ZipFileSource&) = delete;
  ZipFileSource& operator=(const ZipFileSource&) = delete;

  /// A libzip source that reads through this object, which outlives it; null when libzip
  /// cannot make one (`error` says why).
  zip_source_t* NewSource(zip_error_t* error);
  /// Called once libzip has opened the archive: from now on it reads the members, in the
  /// order of its directory, which is mostly the file's (StreamedSha256::ReadsInOrder).
  void Opened() {
    if (sha256_) sha256_->ReadsInOrder();
  }
  /// The SHA-256 of the file as it was read (StreamedSha256::Finish); nothing without a
  /// hasher. Once.
  std::optional<Sha256> Digest();
  /// The file's status as it was opened.
  const struct ::stat& read_from() const { return read_from_; }

 private:
  ZipFileSource() = default;
  static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command);
  zip_int64_t Read(char* into, std::uint64_t length);
  zip_int64_t Fail(int code, int system_error);
  // What libzip is given is what is hashed: bytes read ahead count once they are given, and
  // those never asked for are read for the digest at its end.
  void Hash(std::uint64_t offset, const char* bytes, std::size_t count);

  // Where libzip reads on in pieces this large, the file is read ahead in a buffer this large.
  static constexpr std::uint64_t kStreamingPiece = 4096;
  static constexpr std::size_t kAhead = std::size_t{256} << 10;

  Fd fd_;
  struct ::stat read_from_ {};
  std::uint64_t position_ = 0;
  std::uint64_t last_end_ = 0;  // where libzip's last read ended
  std::unique_ptr<char[]> ahead_;
  std::uint64_t ahead_at_ = 0;
  std::size_t ahead_size_ = 0;
  zip_error_t error_{};
  std::optional<StreamedSha256> sha256_;
};

}  // namespace quillar
