#include "platform/archivers/arj/arj_adapter.h"

#include <sys/stat.h>

#include <set>

#include "platform/archivers/archive_alias.h"
#include "platform/archivers/archive_caches.h"
#include "platform/archivers/arj/arj_headers.h"
#include "platform/archivers/arj/arj_image.h"
#include "platform/archivers/arj/arj_in_process.h"
#include "platform/archivers/arj/arj_listing_cache.h"
#include "platform/archivers/arj/arj_lookahead.h"
#include "platform/archivers/member_names.h"
#include "platform/process/host_process.h"

namespace quillar {
namespace {

// arj's output is kept up to this much: enough for the listing of a large archive.
constexpr std::size_t kOutputLimit = std::size_t{8} << 20;

struct ArjRun {
  HostProcessResult process;
  std::string output;
};

// Runs arj with answers from the null device and "-y" so that it never waits for a question;
// with a file size limit, every file it writes is capped (the limit is enforced by the system,
// rounded up to whole blocks of 512 bytes).
ArjRun RunArjProgram(const ArchiverTools& tools, std::vector<std::string> arguments,
                     const std::filesystem::path& working_directory,
                     std::optional<std::uint64_t> file_limit = std::nullopt) {
  std::vector<std::string> argv;
  argv.push_back(tools.arj->string());
  for (std::string& argument : arguments) argv.push_back(std::move(argument));
  ArjRun run;
  HostProcessRequest request;
  request.argv = std::move(argv);
  request.working_directory = working_directory;
  request.timeout_seconds = tools.timeout_seconds;
  if (tools.environment) request.environment = *tools.environment;
  // Switches from ARJ_SW would change what arj asks, matches and writes.
  request.drop_environment = {"ARJ_SW"};
  if (file_limit) request.file_size_limit = (*file_limit / 512 + 1) * 512;
  request.on_output = [&run](std::string_view chunk) {
    if (run.output.size() < kOutputLimit) run.output.append(chunk);
    return true;
  };
  run.process = RunHostProcess(request);
  return run;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A name arj would take for something else: a switch, a list file, a wildcard.
bool SafeAsArjArgument(const std::string& name) {
  return !name.empty() && name[0] != '-' && name[0] != '!' && name[0] != '@' &&
         name.find_first_of("*?[]") == std::string::npos;
}

// True when arj's test output shows exactly these members in this order, each on a line
// "Testing NAME", blanks, "OK". arj pads a name with blanks to a column, so the name's own
// trailing blanks do not show there: the names come from the headers, and arj's lines confirm
// that arj reads the same members under the same names.
bool ArjTestedTheseMembers(const std::string& output, const std::vector<std::string>& names) {
  constexpr std::string_view kTesting = "Testing ";
  std::size_t next = 0;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(kTesting)) continue;
    if (next == names.size()) return false;
    const std::string& name = names[next++];
    if (name.find_first_of("\r\n") != std::string::npos) return false;
    line.remove_prefix(kTesting.size());
    if (!line.starts_with(name)) return false;
    line.remove_prefix(name.size());
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!line.ends_with("OK")) return false;
    line.remove_suffix(2);
    if (line.empty() || line.find_first_not_of(' ') != std::string_view::npos) return false;
  }
  return next == names.size();
}

// After a sound test, remembers the archive's stored names for an extraction that follows.
// They are read twice around a look at the files, so that they belong to the files as they
// are now, and only when arj's own lines agree with them and a later change of the files
// would show in their times. Not without the run's shortcuts: every extraction lists.
void RememberTestedNames(const std::filesystem::path& archive, const std::string& output,
                         ArchiveCaches* caches) {
  if (caches == nullptr) return;
  const ReadStart started = ReadStartsNow();
  std::optional<ArjHeaderListing> first = ReadArjHeaders(archive);
  if (!first) return;
  std::optional<ArjListingCache::Identity> identity = ArjListingCache::IdentityOf(first->volumes);
  std::optional<ArjHeaderListing> second = ReadArjHeaders(archive);
  if (!identity || !second || second->names != first->names || second->volumes != first->volumes ||
      ArjListingCache::IdentityOf(second->volumes) != identity ||
      !ArjTestedTheseMembers(output, first->names)) {
    return;
  }
  for (const FileStamp& stamp : identity->files) {
    if (!stamp.SettledFor(started)) return;
  }
  caches->arj_listings.Remember(archive, std::move(first->volumes), std::move(*identity),
                                std::move(first->names));
}

}  // namespace

TestReport TestArj(const std::filesystem::path& archive, const ArchiverTools& tools,
                   const struct stat* status, ArchiveLookahead* lookahead) {
  // Without arj the archive stays untested, as it always has: our own reader does not stand
  // in for a missing program, and what it leaves to arj needs arj anyway.
  if (!tools.arj) return TestArjWithHost(archive, tools);
  if (tools.caches != nullptr) {
    struct stat now {};
    if (status == nullptr || status->st_mode == 0) {
      if (::stat(archive.c_str(), &now) != 0) now.st_mode = 0;
      status = &now;
    }
    if (status->st_mode != 0 && lookahead != nullptr) {
      if (std::optional<TestReport> ahead = lookahead->Take(archive, kArjAhead, *status)) {
        return std::move(*ahead);
      }
    }
    if (std::optional<ArjImage> image = ArjImageFor(archive, status, &tools.caches->arj)) {
      std::optional<TestReport> own = TestArjImage(*image, tools);
      // The run's record of the archive takes its digest from these bytes (KeptDigests).
      if (own && own->verdict != Verdict::kDamaged && tools.hasher != nullptr &&
          tools.digests != nullptr) {
        tools.digests->RememberWhole(*tools.hasher, image->read_from, image->started,
                                     *image->bytes);
      }
      KeepArjImage(tools.caches->arj, std::move(*image));
      if (own) return std::move(*own);
      return TestArjWithHost(archive, tools);
    }
  }
  // Read as it is walked; the walk hashes what it reads for the run's record.
  ArjSource source(archive);
  source.hasher = tools.hasher;
  source.digests = tools.digests;
  if (std::optional<TestReport> own = TestArjInProcess(source, tools)) return std::move(*own);
  return TestArjWithHost(archive, tools);
}

TestReport TestArjWithHost(const std::filesystem::path& archive, const ArchiverTools& tools) {
  TestReport report;
  if (!tools.arj) {
    report.verdict = Verdict::kToolMissing;
    report.reason = "arj";
    return report;
  }
  std::filesystem::path absolute = std::filesystem::absolute(archive);
  ArchiveAlias alias(absolute);
  ArjRun run =
      RunArjProgram(tools, {"t", "-y", "-i", "-v", alias.path().string()}, absolute.parent_path());
  if (!run.process.started) {
    report.verdict = Verdict::kToolMissing;
    report.reason = "arj";
    return report;
  }
  // A test that ran out of time or crashed proves nothing against the archive.
  if (run.process.timed_out || run.process.signal != 0) {
    report.verdict = Verdict::kUntested;
    report.warnings.push_back(run.process.timed_out
                                  ? "arj did not finish in time"
                                  : "arj ended by signal " + std::to_string(run.process.signal));
    return report;
  }
  if (run.process.status == 0) {
    RememberTestedNames(absolute, run.output, tools.caches);
    return report;
  }
  // Garbled members are skipped with a warning status; only when nothing else went wrong is
  // the archive sound as far as it can be read.
  bool garbled = Contains(run.output, "password encrypted");
  bool other_trouble = Contains(run.output, "CRC error") || Contains(run.output, "Error (") ||
                       Contains(run.output, "Can't") || Contains(run.output, "Bad ") ||
                       Contains(run.output, "corrupt") || Contains(run.output, "nexpected");
  if (run.process.status == 1 && garbled && !other_trouble) {
    report.verdict = Verdict::kUntested;
    report.warnings.push_back("garbled (encrypted) members cannot be tested without password");
    return report;
  }
  report.verdict = Verdict::kDamaged;
  report.reason = "arj status " + std::to_string(run.process.status);
  return report;
}

std::optional<std::vector<std::string>> ListArjMembers(const std::filesystem::path& archive,
                                                       const ArchiverTools& tools) {
  std::filesystem::path absolute = std::filesystem::absolute(archive);
  ArchiveAlias alias(absolute);
  ArjRun run =
      RunArjProgram(tools, {"v", "-y", "-v", alias.path().string()}, absolute.parent_path());
  if (!run.process.started || run.process.timed_out || run.process.status != 0) {
    return std::nullopt;
  }
  // Each member starts with a line "NNN) stored name".
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < run.output.size()) {
    std::size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    std::string_view line(run.output.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits >= 3 && line.substr(digits, 2) == ") ") names.emplace_back(line.substr(digits + 2));
    start = end + 1;
  }
  return names;
}

ExtractReport ExtractArj(const std::filesystem::path& archive,
                         const std::vector<std::string>& patterns, const ExtractTarget& target,
                         const ArchiverTools& tools, OutputSink& out, const struct stat* status) {
  if (tools.arj) {
    const std::optional<ArjImage> image =
        ArjImageFor(archive, status, tools.caches != nullptr ? &tools.caches->arj : nullptr);
    if (std::optional<ExtractReport> own =
            ExtractArjInProcess(archive, patterns, target, tools, out, image ? &*image : nullptr)) {
      // Every member placed came from the bytes of the image, when there was one.
      if (image) own->read_from = FileIdentityOf(image->read_from);
      return *own;
    }
  }
  return ExtractArjWithHost(archive, patterns, target, tools, out);
}

ExtractReport ExtractArjWithHost(const std::filesystem::path& archive,
                                 const std::vector<std::string>& patterns,
                                 const ExtractTarget& target, const ArchiverTools& tools,
                                 OutputSink& out) {
  ExtractReport report;
  if (!tools.arj) {
    report.tool_missing = true;
    return report;
  }
  // The names a test of the same unchanged archive has read spare a listing run.
  std::optional<std::vector<std::string>> members;
  if (tools.caches != nullptr) {
    members = tools.caches->arj_listings.Recall(std::filesystem::absolute(archive));
  }
  if (!members) members = ListArjMembers(archive, tools);
  if (!members) {
    WriteLine(out, "Cannot read " + archive.filename().string());
    report.status = kExtractFailed;
    return report;
  }
  // Only names that stay at the top level are asked for, each exactly and with its full
  // path ("-p"), so that arj cannot bring along a same-named member from a folder or one
  // whose path it shortens.
  std::set<std::string> wanted;
  for (const std::string& name : *members) {
    std::optional<std::string> dos_name = TopLevelDosName(name);
    if (dos_name && SafeAsArjArgument(name) && MatchesAnyPattern(patterns, *dos_name)) {
      wanted.insert(name);
    }
  }
  if (wanted.empty()) {
    report.status = kExtractNoMatch;
    return report;
  }
  StagedPath staging(target.directory);
  ArchiveAlias alias(archive);
  std::vector<std::string> arguments = {
      "x", "-y", "-i", "-v", "-p", alias.path().string(), staging.path().string() + "/"};
  arguments.insert(arguments.end(), wanted.begin(), wanted.end());
  ArjRun run = RunArjProgram(tools, std::move(arguments), staging.path(), tools.member_limit);
  if (!run.process.started) {
    report.tool_missing = true;
    return report;
  }
  bool failed = run.process.status != 0;
  MemberPlacer placer(target, out);
  for (const std::string& name : wanted) {
    std::filesystem::path staged = staging.path() / name;
    std::string dos_name = *TopLevelDosName(name);
    struct stat info;
    if (::lstat(staged.c_str(), &info) != 0) {
      out.Write("  " + dos_name + ": not extracted\r\n");
      failed = true;
    } else if (!S_ISREG(info.st_mode)) {
      out.Write("  " + dos_name + ": not a regular file, skipped\r\n");
    } else if (static_cast<std::uint64_t>(info.st_size) > tools.member_limit) {
      out.Write(dos_name + " is larger than " + std::to_string(tools.member_limit) +
                " bytes: not extracted\r\n");
      failed = true;
    } else if (run.process.status != 0) {
      // A member arj did not finish cleanly is not trusted.
      out.Write("  " + dos_name + ": arj status " + std::to_string(run.process.status) +
                ", not extracted\r\n");
    } else if (placer.PlaceStaged(dos_name, staged)) {
      ++report.written;
    }
  }
  report.status = failed ? kExtractFailed : kExtractDone;
  return report;
}

}  // namespace quillar
