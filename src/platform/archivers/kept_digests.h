#pragma once

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/archivers/content_digest.h"
#include "platform/archivers/file_stamp.h"
#include "platform/dos/file_times.h"
#include "platform/interfaces/platform.h"

namespace quillar {

/// The SHA-256 of the archives the run's tests read, hashed from the bytes they read (on the
/// look-ahead's threads, or as a test streams a large archive), by the file's identity as it
/// was read: the identity the run takes with an archive's record finds its digest here
/// instead of reading the archive again. A few are enough: the record follows the test of its
/// archive within the same few steps. Kept with or without the run's shortcuts: a digest is
/// no verdict and no bytes, and only the identity of the very file read finds it.
class KeptDigests {
 public:
  /// From now on the tests hash what they read (a run that records no identity hashes
  /// nothing): the tools found after it say so (`ArchiverTools::hasher`).
  void Want() { wanted_.store(true, std::memory_order_relaxed); }
  bool wanted() const { return wanted_.load(std::memory_order_relaxed); }

  /// Keeps the digest of the bytes read from the file of `read_from`.
  void Remember(const struct ::stat& read_from, const Sha256& digest) {
    const std::lock_guard hold(mutex_);
    kept_[next_] = {FileIdentityOf(read_from), digest};
    next_ = (next_ + 1) % kept_.size();
  }
  /// Keeps the SHA-256 of `bytes`, the whole file as read at `read_from` from `started` on,
  /// when a later change of the file would show in its times.
  void RememberWhole(const Sha256Hasher& hasher, const struct ::stat& read_from,
                     const ReadStart& started, std::string_view bytes) {
    if (bytes.size() != static_cast<std::uint64_t>(read_from.st_size) ||
        !StampSettled(read_from, started)) {
      return;
    }
    Remember(read_from, hasher.Of(bytes));
  }
  /// The digest kept for the file of exactly this identity; nothing when none is.
  std::optional<Sha256> Find(const FileIdentity& identity) const {
    const std::lock_guard hold(mutex_);
    for (const Kept& kept : kept_) {
      if (kept.identity.size != 0 && kept.identity == identity) return kept.digest;
    }
    return std::nullopt;
  }

 private:
  struct Kept {
    FileIdentity identity;
    Sha256 digest{};
  };
  std::atomic<bool> wanted_{false};
  mutable std::mutex mutex_;
  std::array<Kept, 16> kept_{};  // under `mutex_`
  std::size_t next_ = 0;         // under `mutex_`
};

}  // namespace quillar
