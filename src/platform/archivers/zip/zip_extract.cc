/*
 * Picks the members of a ZIP archive whose DOS names match the patterns, turns each into bytes in
 * memory and hands those to one MemberPlacer for the whole run. The archive is first opened
 * through libzip; when that fails, unzip both lists and extracts the members. With libzip's member
 * list, the decoder is still chosen per member, so one archive can mix in-process reads with runs
 * of unzip. A member that fails gets a message and the loop goes on, while a missing tool ends the
 * extraction at once.
 */
#include "platform/archivers/zip/zip_extract.h"

#include <chrono>
#include <set>

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/member_names.h"
#include "platform/archivers/member_selection.h"
#include "platform/archivers/zip/unzip_fallback.h"
#include "platform/archivers/zip/zip_archive.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/held_files.h"
#include "platform/interfaces/failure.h"

namespace quillar {
namespace {

// The bytes of one member, or nothing (with a message) when it cannot be had.
std::optional<std::string> DecodeMember(ZipArchive& zip, const ZipMember& member,
                                        const std::filesystem::path& archive,
                                        const ArchiverTools& tools, const std::string& shown,
                                        OutputSink& out, ExtractReport& report) {
  std::string too_large =
      shown + " is larger than " + std::to_string(tools.member_limit) + " bytes: not extracted";
  // The declared size is tested first, which saves decoding a member that admits it is too big.
  // The limit is still given to both decoders below, because a header may declare 10 bytes and
  // unpack to far more.
  if (member.size > tools.member_limit) {
    WriteLine(out, too_large);
    return std::nullopt;
  }
  MemberDecoder decoder = DecoderFor(member);
  if (decoder == MemberDecoder::kNobody) {
    WriteLine(out, shown + ": " + (member.encryption ? "encrypted" : MethodName(member.method)) +
                       ", cannot be extracted");
    return std::nullopt;
  }
  if (decoder == MemberDecoder::kUnzip) {
    report.read_from.reset();  // unzip reads the file by its name, as it is then
    // No message here: `tool_missing` tells ExtractZip to stop and return the report, leaving the
    // caller to deal with it.
    if (!tools.unzip) {
      report.tool_missing = true;
      return std::nullopt;
    }
    UnzipOutcome run = UnzipExtract(tools, archive, member.name, tools.member_limit);
    if (!run.started) {
      report.tool_missing = true;
      return std::nullopt;
    }
    if (run.too_large) {
      WriteLine(out, too_large);
      return std::nullopt;
    }
    if (!UnzipSaysSound(run)) {
      WriteLine(out,
                shown + ": cannot be extracted (unzip status " + std::to_string(run.status) + ")");
      return std::nullopt;
    }
    return std::move(run.data);
  }
  std::string data;
  // Chunks arrive before the CRC is checked at the member's end, so `data` may hold wrong or
  // partial bytes until the status is known; every failure below drops it.
  ReadOutcome read =
      zip.Read(member, tools.member_limit, [&data](std::string_view chunk) { data.append(chunk); });
  if (read.status == ReadStatus::kTooLarge) {
    WriteLine(out, too_large);
    return std::nullopt;
  }
  if (read.status != ReadStatus::kOk) {
    WriteLine(out, shown + ": " + read.reason + ", not extracted");
    return std::nullopt;
  }
  return data;
}

// libzip could not read the directory (junk before the archive, odd offsets): unzip lists
// the members and extracts them, under the same rules.
ExtractReport ExtractWithUnzipAlone(const std::filesystem::path& archive,
                                    const std::vector<std::string>& patterns,
                                    const ExtractTarget& target, const ArchiverTools& tools,
                                    OutputSink& out, const std::string& libzip_reason) {
  ExtractReport report;
  if (!tools.unzip) {
    report.tool_missing = true;
    return report;
  }
  std::optional<std::vector<UnzipMember>> members = UnzipList(tools, archive);
  if (!members) {
    // The reason shown is libzip's, from the failed open that led here.
    WriteLine(out, "Cannot read " + archive.filename().string() + ": " + libzip_reason);
    report.status = kExtractFailed;
    return report;
  }
  MemberPlacer placer(target, out);
  bool matched = false;
  bool failed = false;
  for (const UnzipMember& member : *members) {
    std::optional<std::string> dos_name = TopLevelDosName(member.name);
    if (!dos_name || !MatchesAnyPattern(patterns, *dos_name)) continue;
    // Set before the member is read, so a match that is skipped or fails is never reported as
    // kExtractNoMatch.
    matched = true;
    if (!member.is_regular) {
      WriteLine(out, "  " + *dos_name + ": not a regular file, skipped");
      continue;
    }
    UnzipOutcome run = UnzipExtract(tools, archive, member.name, tools.member_limit);
    if (run.too_large || member.size > tools.member_limit) {
      WriteLine(out, *dos_name + " is larger than " + std::to_string(tools.member_limit) +
                         " bytes: not extracted");
      failed = true;
    } else if (!UnzipSaysSound(run)) {
      WriteLine(out, *dos_name + ": cannot be extracted (unzip status " +
                         std::to_string(run.status) + ")");
      failed = true;
    } else if (placer.Place(*dos_name, run.data)) {
      ++report.written;
    }
  }
  // A failure outweighs the files written: three matches with one damaged and two placed give
  // `written` 2 and kExtractFailed. A single match that is a link gives kExtractDone with
  // `written` 0.
  report.status = failed ? kExtractFailed : (matched ? kExtractDone : kExtractNoMatch);
  return report;
}

}  // namespace

ExtractReport ExtractZip(const std::filesystem::path& archive,
                         const std::vector<std::string>& patterns, const ExtractTarget& target,
                         const ArchiverTools& tools, OutputSink& out, const struct stat* status) {
  ExtractReport report;
  std::string reason;
  // A status with `st_mode` 0 counts as not taken and is passed as null. The patterns go along so
  // that a kept archive without its bytes can serve when it still holds the members wanted here.
  std::shared_ptr<ZipArchive> zip = ZipArchive::OpenShared(
      archive, reason, status != nullptr && status->st_mode != 0 ? status : nullptr,
      tools.caches != nullptr ? &tools.caches->zip : nullptr, &patterns);
  if (!zip) return ExtractWithUnzipAlone(archive, patterns, target, tools, out, reason);
  // Set on every call, since a shared archive may still carry the deadline of an earlier use. It
  // is one moment for all the members together, not a fresh allowance for each.
  zip->SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(tools.timeout_seconds));
  // Must come before the loop: DecodeMember clears it once unzip is needed, and setting it
  // afterwards would again claim that all the bytes came from this one reading.
  report.read_from = zip->ReadFrom();
  MemberPlacer placer(target, out);
  MemberSelection selection(patterns);
  bool failed = false;
  for (const ZipMember& member : zip->members()) {
    std::optional<std::string> dos_name =
        selection.Take(member.name, member.is_directory, member.is_regular, out);
    if (!dos_name) continue;
    std::optional<std::string> data =
        DecodeMember(*zip, member, archive, tools, *dos_name, out, report);
    // Tested before `data`, which is empty in this case too; otherwise a missing tool would count
    // as a damaged member and the loop would go on.
    if (report.tool_missing) return report;
    if (!data) {
      failed = true;
      continue;
    }
    // A false from Place leaves the count alone and does not turn the status into a failure.
    if (placer.Place(*dos_name, *data)) ++report.written;
  }
  report.status = failed ? kExtractFailed : (selection.matched() ? kExtractDone : kExtractNoMatch);
  return report;
}

}  // namespace quillar
