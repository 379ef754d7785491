#pragma once

#include <optional>
#include <string_view>

#include "platform/interfaces/platform.h"

namespace quillar {

/// The SHA-256 of the archives a run lists, taken from the bytes its readers hold. A
/// platform that offers it derives from it beside `Platform`; one that does not (a test's
/// fake may not) tells no bytes, and every archive is known by its identity alone.
class ArchiveDigests {
 public:
  virtual ~ArchiveDigests() = default;
  /// From now on the readers that hold an archive's bytes whole keep their SHA-256 (on the
  /// look-ahead's threads where they read it), for `ContentDigest`.
  virtual void KeepArchiveDigests() = 0;
  /// The SHA-256 of the file (a DOS path) whose identity was taken just before as
  /// `identity`: from bytes a reader of the run held when it can, else read once now.
  /// Nothing when it cannot be told (the file changed, or cannot be read).
  virtual std::optional<Sha256> ContentDigest(std::string_view name,
                                              const FileIdentity& identity) = 0;
};

/// The platform's digests; null when it has none.
inline ArchiveDigests* DigestsOf(Platform& platform) {
  return dynamic_cast<ArchiveDigests*>(&platform);
}

}  // namespace quillar
