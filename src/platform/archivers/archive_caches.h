#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/archivers/arj/arj_image.h"
#include "platform/archivers/arj/arj_listing_cache.h"
#include "platform/archivers/content_digest.h"
#include "platform/archivers/kept_digests.h"
#include "platform/archivers/zip/zip_archive.h"

namespace quillar {

/// What the archivers keep from one command to the next of a run: the archive read last of
/// each kind (a test and the extraction after it read it once), the stored names of the ARJ
/// archives tested, the digests of the archives tested, and the host programs found along each
/// search path. Owned by the run and handed to the commands it runs in process; a command
/// without it (a command line run on its own), or with it made without the run's shortcuts
/// (QUILLAR_PLAIN), reads and searches every time.
struct ArchiveCaches {
  /// False for a run without its shortcuts: the archivers are handed nothing of this but the
  /// digests and the hasher (`FindArchiverTools`), so that no verdict and no bytes are taken
  /// from a cache, and still no archive is read a second time for its digest.
  bool shortcuts = true;
  KeptZipArchive zip;
  KeptArjImage arj;
  ArjListingCache arj_listings;
  /// The SHA-256 of the archives the tests read, for the identities of their records.
  KeptDigests digests;
  /// The archive the last command extracted from, by the name the command gave it, as it was
  /// read: what the description taken from it was read from. Set by an extraction that read
  /// every member it placed itself; emptied as each command starts.
  struct Described {
    std::string named;
    FileIdentity identity;
  };
  std::optional<Described> described;
  /// The run's SHA-256, which the tests and the look-ahead's workers hash with.
  const Sha256Hasher* hasher = nullptr;
  /// The host archivers (unzip, arj, lsar, unar, nomarch) as found along each search path.
  std::map<std::string, std::array<std::optional<std::filesystem::path>, 5>> found_on_path;
  /// The host programs' environment, shared from one copy.
  std::shared_ptr<const std::vector<std::string>> environment;
};

}  // namespace quillar
