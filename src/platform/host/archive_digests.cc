// The SHA-256 of the archives the run lists, from the bytes its readers hold where they can.

#include <sys/stat.h>

#include <mutex>

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/archive_lookahead.h"
#include "platform/archivers/content_digest.h"
#include "platform/host/host_platform.h"

namespace quillar {

void HostPlatform::KeepArchiveDigests() {
  if (archive_caches_) archive_caches_->digests.Want();
}

std::optional<Sha256> HostPlatform::ContentDigest(std::string_view name,
                                                  const FileIdentity& identity) {
  // Hashed by the look-ahead's worker that read and tested it: the usual case, found by the
  // identity alone.
  if (archive_caches_) {
    if (std::optional<Sha256> kept = archive_caches_->digests.Find(identity)) return kept;
  }
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  if (!host) return std::nullopt;
  if (archive_caches_) {
    if (lookahead_) {
      if (std::optional<Sha256> made = lookahead_->DigestMadeFor(*host, identity)) return made;
    }
    // Tested here, read whole for it and kept for the extraction: hashed from those bytes.
    const KeptZipArchive& zip = archive_caches_->zip;
    if (zip.archive && KeptDigests::IdentityOfStat(zip.read_from) == identity &&
        zip.archive->held_bytes().size() == identity.size) {
      return Sha256Of(zip.archive->held_bytes());
    }
    {
      const std::lock_guard hold(archive_caches_->arj.mutex);
      const ArjImage& image = archive_caches_->arj.image;
      if (image.bytes && KeptDigests::IdentityOfStat(image.read_from) == identity &&
          image.bytes->size() == identity.size) {
        return Sha256Of(*image.bytes);
      }
    }
  }
  // Read by a host program, streamed for being large, or without the run's shortcuts: the
  // file is read once more, here.
  return Sha256OfFile(*host, identity);
}

}  // namespace quillar
