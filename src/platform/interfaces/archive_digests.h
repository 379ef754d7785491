#pragma once

#include <optional>
#include <string_view>

#include "platform/interfaces/platform.h"

namespace quillar {

/// The SHA-256 of the archives a run lists, taken from the bytes its readers hold. The main
/// hands the host's to the driver, which hands it to the run's listed identities; a run
/// without one (a test's fake) knows every archive by its identity alone.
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
  /// The identity of the archive `name` (a DOS path) as the command run last read it, when
  /// that command extracted from it under that very name, reading every member it placed
  /// itself: the file its description came from, for the archive's record. Told once; nothing
  /// otherwise, and the caller looks at the file.
  virtual std::optional<FileIdentity> ArchiveDescribed(std::string_view name) = 0;
};

}  // namespace quillar
