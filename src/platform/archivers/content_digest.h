#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/dos/file_times.h"
#include "platform/interfaces/platform.h"

struct evp_md_st;
struct evp_md_ctx_st;

namespace quillar {

/// SHA-256 by libcrypto, with the processor's SHA instructions where it has them. The
/// algorithm is looked up at the first digest and kept by this object, which the run owns: a
/// lookup for each digest takes libcrypto's locks, which the look-ahead's threads would wait
/// for one another on. Used from several threads at once.
class Sha256Hasher {
 public:
  Sha256Hasher() = default;
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  /// Looks the algorithm up now on a thread of its own, so that the first digest finds it
  /// ready, or waits only for the rest; a thread that cannot start leaves it to that digest.
  void Prefetch();
  /// The SHA-256 of `bytes`. Throws `Failure` when libcrypto cannot make one.
  Sha256 Of(std::string_view bytes) const;
  /// The SHA-256 of a host file's bytes, read as a stream, when the file read is the one of
  /// `identity` from its first byte to its last; nothing when it cannot be read, or changed.
  std::optional<Sha256> OfFile(const std::filesystem::path& path,
                               const FileIdentity& identity) const;

 private:
  friend class StreamedSha256;
  const evp_md_st* Algorithm() const;
  void LookUp() const;

  mutable std::once_flag looked_up_;
  mutable evp_md_st* algorithm_ = nullptr;  // libcrypto's, freed with this object
  std::thread prefetch_;                    // looks the algorithm up; joined before it is freed
};

/// The SHA-256 of a host file open for reading, taken from the pieces a reader reads of it at
/// their offsets, in whatever order it reads them: a piece that goes on from the bytes hashed
/// so far is hashed at once; one that lies ahead of them is kept (up to kMostAheadBytes in all)
/// until they reach it, or, once the reader goes through the file in order, has the bytes
/// it passed over read then; what no piece gave is read at the end. The digest is
/// of the whole file's bytes in their order, or none. One thread's; nothing here throws.
class StreamedSha256 {
 public:
  /// Pieces ahead of the bytes hashed are kept up to this many bytes: a ZIP reader reads the
  /// central directory at the end first, and nothing reads it again.
  static constexpr std::size_t kMostAheadBytes = std::size_t{1} << 20;

  /// For the file open at `fd` (which outlives this), whose status `read_from` was taken
  /// after `started`.
  StreamedSha256(const Sha256Hasher& hasher, int fd, const struct ::stat& read_from,
                 const ReadStart& started);
  ~StreamedSha256();
  StreamedSha256(const StreamedSha256&) = delete;
  StreamedSha256& operator=(const StreamedSha256&) = delete;

  /// A piece the reader read at `offset`.
  void Read(std::uint64_t offset, std::string_view bytes);
  /// From now on the reader goes through the file in its order, passing over some of it (a
  /// member it does not read, headers it read before): where it reads past bytes not hashed,
  /// those are read then, not at the end. Before this, a reader looks here and there (libzip
  /// at the opening of an archive reads its directory and every local header).
  void ReadsInOrder() { reads_in_order_ = true; }
  /// The SHA-256 of the file's bytes, what no piece gave read from the descriptor now; once.
  /// Nothing when the file is no longer the one of `read_from` (its stamp), when a later
  /// change would not show in its times (it may still be being written), or when it cannot
  /// be read.
  std::optional<Sha256> Finish();
  const struct ::stat& read_from() const { return read_from_; }

 private:
  // Hashes the kept pieces that the bytes hashed have reached.
  void HashKeptPieces();
  void Hash(std::string_view bytes);
  // Keeps a piece ahead of the bytes hashed, while there is room for it.
  void Keep(std::uint64_t offset, std::string_view bytes);
  // Reads and hashes the file up to `until`, with the kept pieces on the way; false when it
  // cannot be read (no digest then).
  bool ReadUpTo(std::uint64_t until);
  // No digest: anything failed, or the file is not the one of its stamp.
  void Fail();
  // What a kept piece costs beside its bytes: its node in the map.
  static constexpr std::size_t kPieceCost = 64;
  // What is read for the digest alone is read in pieces of this size.
  static constexpr std::size_t kReadPiece = std::size_t{256} << 10;

  evp_md_ctx_st* context_ = nullptr;  // null once anything failed: no digest
  int fd_;
  struct ::stat read_from_;
  ReadStart started_;
  std::uint64_t hashed_ = 0;  // the bytes from the front hashed so far
  bool reads_in_order_ = false;
  std::map<std::uint64_t, std::string> ahead_;
  std::size_t ahead_bytes_ = 0;
  std::unique_ptr<char[]> buffer_;  // for what is read for the digest alone
};

/// The SHA-256 of `bytes`, with an algorithm looked up for it alone.
Sha256 Sha256Of(std::string_view bytes);

}  // namespace quillar
