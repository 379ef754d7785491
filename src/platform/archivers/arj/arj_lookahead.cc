#include "platform/archivers/arj/arj_lookahead.h"

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/arj/arj_image.h"
#include "platform/archivers/arj/arj_in_process.h"
#include "platform/archivers/content_digest.h"
#include "platform/archivers/file_stamp.h"

namespace quillar {
namespace {

std::optional<MadeAhead> MakeArjAhead(const std::filesystem::path& path,
                                      const struct ::stat& before, const ArchiverTools& tools,
                                      LookaheadBudget&, BudgetBuffer&) {
  // Without arj the archive stays untested: made when asked.
  if (!tools.arj) return std::nullopt;
  std::optional<ArjImage> image = ReadArjAtOnce(path);
  if (!image || !SameFileStamp(image->read_from, before)) return std::nullopt;
  bool out_of_time = false;
  std::optional<TestReport> report = TestArjImage(*image, tools, &out_of_time);
  // What arj decides, or the clock, is made when asked.
  if (!report || out_of_time) return std::nullopt;
  MadeAhead made;
  made.read_from = image->read_from;
  made.report = std::move(*report);
  // Hashed here, from the bytes read for the test: the run's record reads it no second time.
  if (tools.hasher != nullptr &&
      image->bytes->size() == static_cast<std::uint64_t>(image->read_from.st_size)) {
    made.sha256 = tools.hasher->Of(*image->bytes);
  }
  made.keep = [image = std::move(*image), caches = tools.caches]() -> std::shared_ptr<void> {
    if (caches == nullptr) return nullptr;
    std::optional<ArjImage> replaced = KeepArjImage(caches->arj, image);
    if (!replaced) return nullptr;
    return std::make_shared<ArjImage>(std::move(*replaced));
  };
  return made;
}

}  // namespace

const LookaheadKind kArjAhead = {"*.ARJ", kArjReadAtOnce, false, MakeArjAhead};

}  // namespace quillar
