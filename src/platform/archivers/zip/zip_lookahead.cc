#include "platform/archivers/zip/zip_lookahead.h"

#include <memory>

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/content_digest.h"
#include "platform/archivers/file_stamp.h"
#include "platform/archivers/zip/zip_archive.h"
#include "platform/archivers/zip/zip_integrity.h"

namespace quillar {
namespace {

std::optional<MadeAhead> MakeZipAhead(const std::filesystem::path& path,
                                      const struct ::stat& before, const ArchiverTools& tools,
                                      LookaheadBudget& budget, BudgetBuffer& bytes) {
  MadeAhead made;
  std::optional<ZipArchive::Unopened> unopened;
  std::shared_ptr<ZipArchive> archive =
      ZipArchive::OpenInMemory(path, made.read_from, &unopened, &bytes);
  if (!SameFileStamp(made.read_from, before)) return std::nullopt;
  if (!archive) {
    // Damaged without an end record; with one, unzip has the last word, when asked.
    if (!unopened) return std::nullopt;
    std::optional<TestReport> verdict =
        VerdictWithoutUnzip(unopened->reason, unopened->has_end_record);
    if (!verdict) return std::nullopt;
    made.report = std::move(*verdict);
    return made;
  }
  // The members are inflated whole when the budget has room for them.
  archive->SetInflateBudget(&budget);
  InProcessTest test = TestZipInProcess(*archive, tools);
  archive->SetInflateBudget(nullptr);
  // A verdict the clock decided is made when asked; one that needs unzip goes with the
  // members unzip is to test, for the test when asked to finish.
  if (test.out_of_time) return std::nullopt;
  made.report = std::move(test.report);
  // Hashed here, from the bytes read for the test, so that the run's record of the archive
  // reads it no second time and its thread does not wait for the digest.
  const std::string_view held = archive->held_bytes();
  if (tools.hasher != nullptr &&
      held.size() == static_cast<std::uint64_t>(made.read_from.st_size)) {
    made.sha256 = tools.hasher->Of(held);
  }
  if (!test.decided) made.left_to_host = std::move(test.for_unzip);
  // The verdict is made: the archive's bytes go back to the budget now, not when the run
  // takes the verdict, so that verdicts made out of order hold no room the archive the run
  // waits for needs. What its description needs stays; anything more is read again.
  archive->LetBytesGo();
  made.keep = [archive, read_from = made.read_from,
               caches = tools.caches]() -> std::shared_ptr<void> {
    if (caches == nullptr) return nullptr;
    return ZipArchive::Keep(caches->zip, archive, read_from);
  };
  return made;
}

}  // namespace

const LookaheadKind kZipAhead = {"*.ZIP", ZipArchive::kReadAtOnce, true, MakeZipAhead};

}  // namespace quillar
