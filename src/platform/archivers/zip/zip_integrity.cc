#include "platform/archivers/zip/zip_integrity.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <system_error>

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/zip/unzip_fallback.h"
#include "platform/archivers/zip/zip_archive.h"
#include "platform/archivers/zip/zip_lookahead.h"

namespace quillar {
namespace {

// Reduce members beyond this are not decoded in a test: they are kept in memory whole.
constexpr std::uint64_t kReduceTestLimit = std::uint64_t{256} << 20;

TestReport Damaged(std::string reason) {
  TestReport report;
  report.verdict = Verdict::kDamaged;
  report.reason = std::move(reason);
  return report;
}

TestReport ToolMissing() {
  TestReport report;
  report.verdict = Verdict::kToolMissing;
  report.reason = "unzip";
  return report;
}

// The most bytes of member names handed to one unzip run.
constexpr std::size_t kMostNameBytes = 64 * 1024;

// True when the end of central directory signature stands where a ZIP reader looks for it.
bool HasEndRecord(const std::filesystem::path& archive) {
  constexpr std::uintmax_t kTail = kZipEndRecordTail;
  std::ifstream in(archive, std::ios::binary);
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(archive, error);
  if (!in || error) return true;  // let unzip say what is wrong
  std::uintmax_t start = size > kTail ? size - kTail : 0;
  in.seekg(static_cast<std::streamoff>(start));
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  tail.resize(static_cast<std::size_t>(in.gcount()));
  return HasZipEndRecord(tail);
}

// Why unzip could not judge: the warning for an untested archive.
std::string UntestedBecause(const UnzipOutcome& run) {
  if (run.timed_out) return "unzip did not finish in time";
  if (run.signal != 0) return "unzip ended by signal " + std::to_string(run.signal);
  return "unzip cannot test some members (status " + std::to_string(run.status) + ")";
}

// libzip could not read the directory: unzip has the last word, since it reads archives with
// junk in front of them or with offsets libzip refuses.
TestReport TestWithUnzipAlone(const std::filesystem::path& archive, const ArchiverTools& tools,
                              const std::string& libzip_reason) {
  if (!tools.unzip) return ToolMissing();
  UnzipOutcome run = UnzipTest(tools, archive, {});
  if (!run.started) return ToolMissing();
  TestReport report;
  if (UnzipSaysSound(run)) {
    if (run.status == 1) report.warnings.push_back("unzip reported a warning: " + libzip_reason);
    return report;
  }
  if (UnzipSaysUntestable(run)) {
    report.verdict = Verdict::kUntested;
    report.warnings.push_back(UntestedBecause(run));
    return report;
  }
  return Damaged(libzip_reason + " (unzip status " + std::to_string(run.status) + ")");
}

// The rest of a test whose members unzip alone can test: `report` is what the others gave.
TestReport FinishWithUnzip(const std::filesystem::path& archive, const ArchiverTools& tools,
                           TestReport report, std::vector<std::string> for_unzip) {
  if (!for_unzip.empty()) {
    if (!tools.unzip) return ToolMissing();
    // Names beyond what fits a command line: unzip tests the whole archive instead.
    std::size_t length = 0;
    for (const std::string& name : for_unzip) length += name.size() + 1;
    if (length > kMostNameBytes) for_unzip.clear();
    UnzipOutcome run = UnzipTest(tools, archive, for_unzip);
    if (!run.started) return ToolMissing();
    if (UnzipSaysUntestable(run)) {
      report.warnings.push_back(UntestedBecause(run));
    } else if (!UnzipSaysSound(run)) {
      return Damaged("unzip status " + std::to_string(run.status));
    }
  }
  if (!report.warnings.empty()) report.verdict = Verdict::kUntested;
  return report;
}

}  // namespace

std::optional<TestReport> VerdictWithoutUnzip(const std::string& libzip_reason,
                                              bool has_end_record) {
  if (has_end_record) return std::nullopt;
  return Damaged(libzip_reason + ": no end of central directory");
}

InProcessTest TestZipInProcess(ZipArchive& zip, const ArchiverTools& tools) {
  zip.SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(tools.timeout_seconds));
  InProcessTest test;
  TestReport& report = test.report;
  for (const ZipMember& member : zip.members()) {
    switch (DecoderFor(member)) {
      case MemberDecoder::kUnzip:
        test.for_unzip.push_back(member.name);
        continue;
      case MemberDecoder::kNobody:
        report.warnings.push_back(member.name + ": " +
                                  (member.encryption ? "encrypted" : MethodName(member.method)) +
                                  ", cannot be tested");
        continue;
      default:
        break;
    }
    // libzip streams a member of any size; our Reduce decoder holds it in memory.
    std::uint64_t limit = DecoderFor(member) == MemberDecoder::kReduce
                              ? kReduceTestLimit
                              : std::numeric_limits<std::uint64_t>::max();
    ReadOutcome read = zip.Read(member, limit, {});
    if (read.status == ReadStatus::kDamaged) {
      test.report = Damaged(member.name + ": " + read.reason);
      test.decided = true;
      return test;
    }
    if (read.status == ReadStatus::kOutOfTime) {
      // What was read so far is sound; the rest proves nothing against the archive.
      report.verdict = Verdict::kUntested;
      report.warnings.push_back("the test did not finish in time");
      test.decided = true;
      test.out_of_time = true;
      return test;
    }
    if (read.status != ReadStatus::kOk) {
      report.warnings.push_back(member.name + ": too large to test");
    }
  }
  if (test.for_unzip.empty()) {
    if (!report.warnings.empty()) report.verdict = Verdict::kUntested;
    test.decided = true;
  }
  return test;
}

TestReport TestZip(const std::filesystem::path& archive, const ArchiverTools& tools,
                   const struct stat* taken, ArchiveLookahead* lookahead) {
  struct stat status;
  const bool known = taken != nullptr && taken->st_mode != 0;
  if (known) status = *taken;
  if ((!known && ::stat(archive.c_str(), &status) != 0) || !S_ISREG(status.st_mode)) {
    return Damaged("not a file");
  }
  if (status.st_size == 0) return Damaged("empty file");
  if (lookahead != nullptr) {
    std::vector<std::string> for_unzip;
    if (std::optional<TestReport> ahead = lookahead->Take(archive, kZipAhead, status, &for_unzip)) {
      if (for_unzip.empty()) return *ahead;
      return FinishWithUnzip(archive, tools, std::move(*ahead), std::move(for_unzip));
    }
  }

  std::string reason;
  // The run's record of the archive takes its digest from the bytes read here (KeptDigests).
  const bool digest = tools.hasher != nullptr && tools.digests != nullptr;
  std::shared_ptr<ZipArchive> zip = ZipArchive::OpenShared(
      archive, reason, &status, tools.caches != nullptr ? &tools.caches->zip : nullptr, nullptr,
      digest ? tools.hasher : nullptr);
  if (!zip) {
    // Decided here when it can be, without starting a process.
    if (std::optional<TestReport> verdict = VerdictWithoutUnzip(reason, HasEndRecord(archive))) {
      return *verdict;
    }
    return TestWithUnzipAlone(archive, tools, reason);
  }

  InProcessTest test = TestZipInProcess(*zip, tools);
  TestReport report = test.decided ? std::move(test.report)
                                   : FinishWithUnzip(archive, tools, std::move(test.report),
                                                     std::move(test.for_unzip));
  // A damaged archive is listed nowhere: its digest is never asked for.
  if (digest && report.verdict != Verdict::kDamaged) zip->KeepDigest(*tools.hasher, *tools.digests);
  return report;
}

}  // namespace quillar
