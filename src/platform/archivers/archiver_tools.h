#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/interfaces/settings.h"

namespace quillar {

struct ArchiveCaches;
class KeptDigests;
class Sha256Hasher;

/// The host programs and limits the archivers work with.
struct ArchiverTools {
  std::optional<std::filesystem::path> unzip;    ///< Info-ZIP unzip; nothing when not installed
  std::optional<std::filesystem::path> arj;      ///< Debian's arj; nothing when not installed
  std::optional<std::filesystem::path> lsar;     ///< unar's lister and tester (RAR, ARC, ZOO)
  std::optional<std::filesystem::path> unar;     ///< unar's extractor
  std::optional<std::filesystem::path> nomarch;  ///< the ARC reader, when unar is not there
  int timeout_seconds = 600;
  std::uint64_t member_limit = 1 << 20;  ///< the most bytes one extracted member may have
  /// The environment of the host programs, "NAME=value" each; none: an empty one.
  std::shared_ptr<const std::vector<std::string>> environment;
  /// The run's caches of the archivers; null without the run's shortcuts: every archive is
  /// read as it is, every time.
  ArchiveCaches* caches = nullptr;
  /// The run's SHA-256 when the tests and the look-ahead's workers are to hash the archives
  /// they read, for the identities the run records; null when they are not. Taken from the
  /// caches when the tools are found, so that a worker reads its own copy and never asks them.
  const Sha256Hasher* hasher = nullptr;
  /// Where a test keeps the SHA-256 of the archive it read (KeptDigests); with `hasher` only,
  /// with or without the run's shortcuts.
  KeptDigests* digests = nullptr;
};

/// The programs found on the settings' search path, with their time limit, member limit and
/// environment, and the run's `caches` (null: none), where the search is kept too; of caches
/// made without the run's shortcuts, only the digests.
ArchiverTools FindArchiverTools(const Settings& settings, ArchiveCaches* caches = nullptr);

/// A verdict on an archive.
enum class Verdict {
  kSound,        ///< every member was read and checked
  kUntested,     ///< sound as far as it could be read: some members nothing here can decode
  kDamaged,      ///< truncated, a bad CRC, a broken directory, not an archive at all
  kToolMissing,  ///< the host program needed for the test is not installed
};

struct TestReport {
  Verdict verdict = Verdict::kSound;
  std::string reason;                 ///< one line: why damaged, or which tool is missing
  std::vector<std::string> warnings;  ///< one line each: what could not be tested
};

}  // namespace quillar
