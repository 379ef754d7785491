#include "platform/archivers/zip_lookahead.h"

#include <memory>

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/file_stamp.h"
#include "platform/archivers/zip_archive.h"
#include "platform/archivers/zip_integrity.h"

namespace quillar {
namespace {

std::optional<MadeAhead> MakeZipAhead(const std::filesystem::path& path,
                                      const ArchiverTools& tools) {
  MadeAhead made;
  ReadStart started;
  std::shared_ptr<ZipArchive> archive = ZipArchive::OpenInMemory(path, made.read_from, started);
  // Only a file whose times would show a change after the reading is worth keeping.
  if (!archive || made.read_from.st_size == 0 || !StampSettled(made.read_from, started)) {
    return std::nullopt;
  }
  InProcessTest test = TestZipInProcess(*archive, tools);
  // A verdict that needs unzip, or that the clock decided, is made when asked.
  if (!test.decided || test.out_of_time) return std::nullopt;
  made.report = std::move(test.report);
  made.bytes = static_cast<std::size_t>(made.read_from.st_size);
  made.keep = [archive, read_from = made.read_from,
               caches = tools.caches]() -> std::shared_ptr<void> {
    if (caches == nullptr) return nullptr;
    return ZipArchive::Keep(caches->zip, archive, read_from);
  };
  return made;
}

}  // namespace

const LookaheadKind kZipAhead = {"*.ZIP", MakeZipAhead};

}  // namespace quillar
