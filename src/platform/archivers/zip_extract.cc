/*
 * Extracts the members of a ZIP archive that match DOS name patterns into a target directory.
 * ExtractZip opens the archive, picks members by name, has DecodeMember produce each one's bytes
 * in memory and hands them to a MemberPlacer; when the archive cannot be opened,
 * ExtractWithUnzipAlone does the same through unzip's own list. The placer puts the bytes into a
 * file held in memory or into a staged file that is moved into place. One ExtractReport gathers
 * the outcome, and a missing unzip ends the work at once.
 */
#include "platform/archivers/zip_extract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>

#include "platform/archivers/member_names.h"
#include "platform/archivers/unzip_fallback.h"
#include "platform/archivers/zip_archive.h"
#include "platform/dos_names.h"
#include "platform/failure.h"
#include "platform/held_files.h"

namespace quillar {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void Say(OutputSink& out, const std::string& line) {
  out.Write(line);
  out.Write(kLineEnd);
}

// The bytes of one member, or nothing (with a message) when it cannot be had.
std::optional<std::string> DecodeMember(ZipArchive& zip, const ZipMember& member,
                                        const std::filesystem::path& archive,
                                        const ArchiverTools& tools, const std::string& shown,
                                        OutputSink& out, ExtractReport& report) {
  std::string too_large =
      shown + " is larger than " + std::to_string(tools.member_limit) + " bytes: not extracted";
  // The stated size settles it before any decoding starts. The limit also goes to unzip and to
  // Read, since a member may yield more than it states.
  if (member.size > tools.member_limit) {
    Say(out, too_large);
    return std::nullopt;
  }
  MemberDecoder decoder = DecoderFor(member);
  if (decoder == MemberDecoder::kNobody) {
    Say(out, shown + ": " + (member.encryption ? "encrypted" : MethodName(member.method)) +
                 ", cannot be extracted");
    return std::nullopt;
  }
  if (decoder == MemberDecoder::kUnzip) {
    if (!tools.unzip) {
      // Unlike the other ways to return nothing, this one writes no message and makes ExtractZip
      // stop instead of going on with the next member.
      report.tool_missing = true;
      return std::nullopt;
    }
    UnzipOutcome run =
        UnzipExtract(*tools.unzip, archive, member.name, tools.member_limit, tools.timeout_seconds);
    if (!run.started) {
      report.tool_missing = true;
      return std::nullopt;
    }
    if (run.too_large) {
      Say(out, too_large);
      return std::nullopt;
    }
    if (!UnzipSaysSound(run)) {
      Say(out, shown + ": cannot be extracted (unzip status " + std::to_string(run.status) + ")");
      return std::nullopt;
    }
    return std::move(run.data);
  }
  // Chunks gather here and are handed on only after the read ended with kOk, so a member that
  // fails halfway leaves no partial file.
  std::string data;
  ReadOutcome read =
      zip.Read(member, tools.member_limit, [&data](std::string_view chunk) { data.append(chunk); });
  if (read.status == ReadStatus::kTooLarge) {
    Say(out, too_large);
    return std::nullopt;
  }
  if (read.status != ReadStatus::kOk) {
    Say(out, shown + ": " + read.reason + ", not extracted");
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
    // The status stays 0 here, so a caller has to look at tool_missing before it trusts the
    // status.
    report.tool_missing = true;
    return report;
  }
  std::optional<std::vector<UnzipMember>> members =
      UnzipList(*tools.unzip, archive, tools.timeout_seconds);
  if (!members) {
    Say(out, "Cannot read " + archive.filename().string() + ": " + libzip_reason);
    report.status = 1;
    return report;
  }
  MemberPlacer placer(target, out);
  bool matched = false;
  bool failed = false;
  for (const UnzipMember& member : *members) {
    std::optional<std::string> dos_name = TopLevelDosName(member.name);
    if (!dos_name || !MatchesAnyPattern(patterns, *dos_name)) continue;
    matched = true;
    if (!member.is_regular) {
      Say(out, "  " + *dos_name + ": not a regular file, skipped");
      continue;
    }
    UnzipOutcome run =
        UnzipExtract(*tools.unzip, archive, member.name, tools.member_limit, tools.timeout_seconds);
    // Size is judged before soundness, so an oversized member is reported as such whatever status
    // unzip ended with.
    if (run.too_large || member.size > tools.member_limit) {
      Say(out, *dos_name + " is larger than " + std::to_string(tools.member_limit) +
                   " bytes: not extracted");
      failed = true;
    } else if (!UnzipSaysSound(run)) {
      Say(out,
          *dos_name + ": cannot be extracted (unzip status " + std::to_string(run.status) + ")");
      failed = true;
    } else if (placer.Place(*dos_name, run.data)) {
      ++report.written;
    }
  }
  // A failure outweighs everything else, and 11 means that no name matched. Skipped and kept
  // members count as matched: with one kept and one damaged the status is 1, with only the kept
  // one it is 0.
  report.status = failed ? 1 : (matched ? 0 : 11);
  return report;
}

}  // namespace

// Tries memory first, then the disk. An answer from PlaceHeld is final even when it is false,
// because the existing file was kept and must not be asked about again; only an empty result leads
// on to staging.
bool MemberPlacer::Place(std::string_view dos_name, std::string_view bytes) {
  if (HeldFiles::Instance().enabled()) {
    if (std::optional<bool> written = PlaceHeld(dos_name, bytes)) return *written;
  }
  // Our own work file is already an ordinary one.
  std::optional<StagedFile> staged;
  try {
    staged.emplace(target_.directory, bytes);
  } catch (const Failure& failure) {
    // Thrown again with the member's name in the text; the kind is passed on unchanged for callers
    // that tell failures apart.
    throw Failure("cannot extract " + std::string(dos_name) + ": " + failure.what(),
                  failure.kind());
  }
  const bool written = Deliver(dos_name, staged->path());
  // Told only after the file has really moved to its destination. When Deliver returns false, the
  // staged file is still where it was.
  if (written) staged->Placed();
  return written;
}

// Gives true when the bytes were stored in memory, false when an existing held file was kept, and
// nothing when the caller should write to the disk. Each check that gives nothing comes before the
// held file is changed, so the disk path starts from an untouched state.
std::optional<bool> MemberPlacer::PlaceHeld(std::string_view dos_name, std::string_view bytes) {
  HeldFiles::Aware aware;
  std::filesystem::path destination =
      target_.path_for ? target_.path_for(dos_name) : target_.directory / std::string(dos_name);
  if (!HeldFiles::IsWorkName(destination.filename().native())) return std::nullopt;
  // Where writing it to the disk might fail, it is written there, failing the same way.
  if (!SurelyFits(destination, bytes.size())) return std::nullopt;
  HeldFiles& work = HeldFiles::Instance();
  std::shared_ptr<HeldFile> held = work.Find(destination);
  // A file already held under this name is reused, and its contents are replaced as a whole below.
  if (held) {
    // The question and the answer as for a file on the disk.
    if (!target_.overwrite.always && !AllowOverwrite(dos_name, target_.overwrite)) {
      Say(out_, "  Kept: " + std::string(dos_name));
      return false;
    }
  } else {
    struct stat existing;
    // lstat does not follow links, so even a dangling link counts as existing. Only ENOENT proves
    // the name free; after another error the disk path deals with it.
    if (::lstat(destination.c_str(), &existing) == 0 || errno != ENOENT) return std::nullopt;
    // A directory that cannot be written to would refuse the file on the disk, so it must not seem
    // to succeed in memory.
    if (::access(destination.parent_path().c_str(), W_OK) != 0) return std::nullopt;
    held = work.Create(destination);
  }
  held->data.assign(bytes);
  // The same mode PlaceStaged sets on files that reach the disk.
  held->mode = 0644;
  Say(out_, "  Extracting: " + std::string(dos_name));
  return true;
}

bool MemberPlacer::PlaceStaged(std::string_view dos_name, const std::filesystem::path& staged) {
  // Whatever attributes the archive stored, the file lands as an ordinary writable one: a
  // read-only FILE_ID.DIZ could not be deleted after its archive and would pass itself off
  // as the next archive's description.
  ::chmod(staged.c_str(), 0644);
  return Deliver(dos_name, staged);
}

// The last step for both Place and PlaceStaged. True means written; a kept file and a destination
// that is no file both give false after a message, and ExtractZip does not count either as an
// error.
bool MemberPlacer::Deliver(std::string_view dos_name, const std::filesystem::path& staged) {
  std::filesystem::path destination =
      target_.path_for ? target_.path_for(dos_name) : target_.directory / std::string(dos_name);
  switch (PlaceFile(staged, destination, dos_name, target_.overwrite)) {
    case Placement::kWritten:
      Say(out_, "  Extracting: " + std::string(dos_name));
      return true;
    case Placement::kKept:
      Say(out_, "  Kept: " + std::string(dos_name));
      return false;
    default:
      Say(out_, "  " + std::string(dos_name) + " exists and is not a file: not extracted");
      return false;
  }
}

ExtractReport ExtractZip(const std::filesystem::path& archive,
                         const std::vector<std::string>& patterns, const ExtractTarget& target,
                         const ArchiverTools& tools, OutputSink& out, const struct stat* status) {
  ExtractReport report;
  std::string reason;
  // A status whose st_mode is 0 counts as not given.
  std::shared_ptr<ZipArchive> zip = ZipArchive::OpenShared(
      archive, reason, status != nullptr && status->st_mode != 0 ? status : nullptr);
  if (!zip) return ExtractWithUnzipAlone(archive, patterns, target, tools, out, reason);
  // One point in time for the whole archive, not a fresh allowance per member. Members that go to
  // unzip get timeout_seconds for each run instead.
  zip->SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(tools.timeout_seconds));
  MemberPlacer placer(target, out);
  bool matched = false;
  bool failed = false;
  // Only the first member of each DOS name is taken: an archive holding the same name
  // thousands of times would otherwise be decoded thousands of times.
  std::set<std::string> taken;
  for (const ZipMember& member : zip->members()) {
    std::optional<std::string> dos_name = TopLevelDosName(member.name);
    // Directories are passed over silently and do not count as matched, unlike the other irregular
    // members below, which get a message.
    if (!dos_name || member.is_directory || !MatchesAnyPattern(patterns, *dos_name)) continue;
    matched = true;
    // The name is taken before the member is checked or decoded, so a first member that is skipped
    // or fails still shuts out later ones of that name. Names are compared in their normalised
    // form.
    if (!taken.insert(NormaliseDosName(*dos_name)).second) {
      Say(out, "  " + *dos_name + ": stored more than once, the first one is taken");
      continue;
    }
    if (!member.is_regular) {
      Say(out, "  " + *dos_name + ": not a regular file, skipped");
      continue;
    }
    std::optional<std::string> data =
        DecodeMember(*zip, member, archive, tools, *dos_name, out, report);
    // Members placed earlier stay in the directory and are counted in `written`, while the status
    // is still 0.
    if (report.tool_missing) return report;
    if (!data) {
      failed = true;
      continue;
    }
    // A file that was not placed lowers only the count: `failed` is set for members that could not
    // be decoded.
    if (placer.Place(*dos_name, *data)) ++report.written;
  }
  report.status = failed ? 1 : (matched ? 0 : 11);
  return report;
}

}  // namespace quillar
