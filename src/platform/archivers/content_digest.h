#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/interfaces/platform.h"

struct evp_md_st;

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
  const evp_md_st* Algorithm() const;
  void LookUp() const;

  mutable std::once_flag looked_up_;
  mutable evp_md_st* algorithm_ = nullptr;  // libcrypto's, freed with this object
  std::thread prefetch_;                    // looks the algorithm up; joined before it is freed
};

/// The SHA-256 of `bytes`, with an algorithm looked up for it alone.
Sha256 Sha256Of(std::string_view bytes);

}  // namespace quillar
