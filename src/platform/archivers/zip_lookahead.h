#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>

#include "platform/archivers/archive_lookahead.h"
#include "platform/archivers/archiver_tools.h"

namespace quillar {

/// ZIP archives as the look-ahead tests them: read at once into memory and tested in process
/// when no host program is needed; the archive read goes on to the extraction.
extern const LookaheadKind kZipAhead;

/// The look-ahead (ArchiveLookahead) for ZIP archives.
class ZipLookahead {
 public:
  static ZipLookahead& Instance() {
    static ZipLookahead lookahead;
    return lookahead;
  }
  /// Before `archive` is tested, on the main thread: see ArchiveLookahead::Ahead.
  void Ahead(const DosFileSystem& fs, const std::filesystem::path& archive,
             const ArchiverTools& tools) {
    ArchiveLookahead::Instance().Ahead(fs, archive, kZipAhead, tools);
  }
  /// The verdict made ahead for exactly this file, if any: see ArchiveLookahead::Take.
  std::optional<TestReport> Take(const std::filesystem::path& archive, const struct stat& status) {
    return ArchiveLookahead::Instance().Take(archive, kZipAhead, status);
  }
  /// How many verdicts made ahead were taken, of every kind; for tests.
  std::size_t taken() const { return ArchiveLookahead::Instance().taken(); }
};

}  // namespace quillar
