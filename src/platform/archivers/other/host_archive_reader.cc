/*
 * Tests and extracts archives by running outside programs on a private symbolic link to each one.
 * Both entry points refuse anything but a regular file, make the link, then start the programs
 * through one runner that caps output and time; the text printed is parsed into a verdict or a
 * member list. A test asks lsar first and, for ARC only, nomarch when lsar gave no verdict. An
 * extraction lists the members, then tests, unpacks and places the chosen ones one at a time. The
 * link object must outlive every run, since its destructor removes the directory.
 */
#include "platform/archivers/other/host_archive_reader.h"

#include <stdlib.h>

#include <cctype>
#include <set>
#include <system_error>

#include "platform/archivers/member_names.h"
#include "platform/archivers/member_selection.h"
#include "platform/archivers/other/lsar_output.h"
#include "platform/dos/dos_names.h"
#include "platform/process/host_process.h"

namespace quillar {
namespace {

// The most a listing or a test report may print before the reader is stopped.
constexpr std::size_t kMostReportBytes = 16 << 20;

std::string Upper(std::string text) {
  // The cast matters: `toupper` is undefined for a negative `char`, which a byte above 0x7F can
  // be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// ".R00" to ".R99" in either case: the further volumes of an old-style RAR set.
bool IsRarVolumeExtension(const std::string& extension) {
  // The length is checked first, so the indexing stays in range: ".r07" passes, ".rar" and ".r100"
  // do not.
  return extension.size() == 4 && extension[0] == '.' &&
         (extension[1] == 'R' || extension[1] == 'r') &&
         std::isdigit(static_cast<unsigned char>(extension[2])) &&
         std::isdigit(static_cast<unsigned char>(extension[3]));
}

// The archive under a private name in a private directory of the system temp dir: the
// readers take "NAME2.RAR" and "NAME5.RAR" side by side for one volume set, and would
// reach into whatever else shares the archive's directory. The links go with the object.
class PrivateLink {
 public:
  // Failure is reported by leaving `path_` empty, not by an error value; callers must look at
  // `path()` before they run anything.
  PrivateLink(const std::filesystem::path& archive, HostFormat format) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "quillar-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) return;
    // Set as soon as the directory exists, so the destructor removes it even when the link below
    // fails.
    directory_ = pattern;
    // A relative target would be looked up from the link's own directory, and a bare file name
    // would have no parent directory to search for volumes.
    const std::filesystem::path absolute = std::filesystem::absolute(archive);
    std::filesystem::path link = directory_ / ("ARCHIVE" + absolute.extension().string());
    std::filesystem::create_symlink(absolute, link, error);
    if (error) return;
    // From here on the object counts as usable; trouble with further volumes does not undo that.
    path_ = link;
    if (format != HostFormat::kRar) return;
    const std::string stem = Upper(absolute.stem().string());
    // For "GAME.RAR" this finds "game.r00" beside it and links it as "ARCHIVE.r00", so the set
    // shares one stem again. If the directory cannot be opened, the loop has nothing to visit.
    for (const auto& entry : std::filesystem::directory_iterator(absolute.parent_path(), error)) {
      const std::filesystem::path sibling = entry.path();
      if (Upper(sibling.stem().string()) != stem ||
          !IsRarVolumeExtension(sibling.extension().string())) {
        continue;
      }
      // A volume that cannot be linked is left out, and the others are still tried.
      std::error_code ignored;
      std::filesystem::create_symlink(
          sibling, directory_ / ("ARCHIVE" + sibling.extension().string()), ignored);
    }
  }
  ~PrivateLink() {
    // Empty when no directory was made, and then there is nothing to remove.
    if (directory_.empty()) return;
    std::error_code ignored;
    // Removes the links themselves and does not follow them, so the archive and its volumes stay.
    std::filesystem::remove_all(directory_, ignored);
  }
  // A copy would remove the directory while the first object still uses it.
  PrivateLink(const PrivateLink&) = delete;
  PrivateLink& operator=(const PrivateLink&) = delete;

  /// Empty when the link could not be made.
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path path_;
};

// What one program run left behind. With `too_much` set, `output` ends before the chunk that would
// have passed the limit.
struct Run {
  HostProcessResult result;
  std::string output;
  bool too_much = false;
};

// Runs one program to its end and collects its output, at most `limit` bytes. It judges nothing:
// callers must look at `started`, the crash state, `too_much` and the status themselves.
Run RunReader(std::vector<std::string> argv, const std::filesystem::path& directory,
              const ArchiverTools& tools, std::size_t limit) {
  HostProcessRequest request;
  request.argv = std::move(argv);
  // The private directory, so a file written under a relative name goes when the link does.
  request.working_directory = directory;
  request.timeout_seconds = tools.timeout_seconds;
  if (tools.environment) request.environment = *tools.environment;
  // Nothing it writes may grow past the limit, should it write a file after all.
  request.file_size_limit = limit;
  Run run;
  request.on_output = [&run, limit](std::string_view bytes) {
    // The sum is tested before appending: with a limit of 100 and 90 bytes held, a chunk of 10 is
    // kept, while one of 11 is dropped whole and stops the run.
    if (run.output.size() + bytes.size() > limit) {
      run.too_much = true;
      return false;
    }
    run.output.append(bytes);
    return true;
  };
  run.result = RunHostProcess(request);
  return run;
}

// An ordinary non-zero status is not a crash: it is the program's own answer, and callers weigh it
// separately.
bool Crashed(const Run& run) { return run.result.timed_out || run.result.signal != 0; }

std::string CrashNote(const std::string& program, const Run& run, const ArchiverTools& tools) {
  // The timeout is told first, as a program that ran out of time may carry a signal too.
  if (run.result.timed_out) {
    return program + " did not finish in " + std::to_string(tools.timeout_seconds) + " seconds";
  }
  return program + " ended by signal " + std::to_string(run.result.signal);
}

// Whether the format lsar names is the one the archive's program reads.
bool FormatFits(HostFormat format, const std::string& named) {
  switch (format) {
    case HostFormat::kRar:
      // The space keeps the match to whole words: "RAR 5" fits, "RARX" does not.
      return named == "RAR" || named.starts_with("RAR ");
    case HostFormat::kArc:
      return named == "ARC" || named == "PAK";
    case HostFormat::kZoo:
      return named == "Zoo";
  }
  return false;
}

const char* FormatName(HostFormat format) {
  switch (format) {
    case HostFormat::kRar:
      return "RAR";
    case HostFormat::kArc:
      return "ARC";
    case HostFormat::kZoo:
      return "ZOO";
  }
  return "";
}

// Whether a member's stored data, as the listing places it, runs past the end of the file.
bool CutShort(const PrivateLink& link, const ArchiverTools& tools) {
  // Asks for the listing again in the form that gives data positions, which the test report lacks.
  // The option -nr keeps lsar from opening an archive packed inside this one.
  Run listing = RunReader({tools.lsar->string(), "-ja", "-nr", link.path().string()},
                          link.directory(), tools, kMostReportBytes);
  // False here means only that no cut was shown; the caller then leaves the verdict at untested.
  if (!listing.result.started || Crashed(listing) || listing.too_much) return false;
  const std::optional<std::vector<LsarMember>> members = ParseLsarListing(listing.output);
  std::error_code error;
  // The size is that of the archive, as `file_size` follows the link.
  const std::uint64_t size = std::filesystem::file_size(link.path(), error);
  if (!members || error) return false;
  for (const LsarMember& member : *members) {
    // Data may end exactly at the end of the file: in a file of 1000 bytes an end of 1000 is
    // whole, 1001 is cut short.
    if (member.data_end > size) return true;
  }
  return false;
}

// Returns nothing when lsar did not start or crashed, so that another reader may be asked; `crash`
// is written only in the second case. Otherwise the findings are tried from the most telling down,
// and the exit status counts only when no line explains it.
std::optional<TestReport> TestWithLsar(HostFormat format, const PrivateLink& link,
                                       const ArchiverTools& tools, std::string* crash) {
  Run run = RunReader({tools.lsar->string(), "-t", "-nr", link.path().string()}, link.directory(),
                      tools, kMostReportBytes);
  if (!run.result.started) return std::nullopt;
  if (Crashed(run)) {
    *crash = CrashNote("lsar", run, tools);
    return std::nullopt;
  }
  TestReport report;
  const LsarTestLines lines = ParseLsarTest(run.output);
  if (lines.format.empty()) {
    report.verdict = Verdict::kDamaged;
    report.reason = std::string("not a readable ") + FormatName(format) + " archive";
  } else if (!FormatFits(format, lines.format)) {
    report.verdict = Verdict::kDamaged;
    report.reason = std::string("not a ") + FormatName(format) + " archive but " + lines.format;
  } else if (!lines.damaged.empty()) {
    report.verdict = Verdict::kDamaged;
    report.reason = lines.damaged.front();
  } else if (!lines.untested.empty()) {
    // lsar calls a member whose data the file does not hold whole "Unsupported" too.
    if (!lines.volume_set && CutShort(link, tools)) {
      // Only for a single file: in a volume set, data may lie in another volume, so its end says
      // nothing about this one.
      report.verdict = Verdict::kDamaged;
      report.reason = "the archive is cut short";
      return report;
    }
    report.verdict = Verdict::kUntested;
    for (const std::string& line : lines.untested) report.warnings.push_back(line);
  } else if (run.result.status != 0 || run.too_much) {
    // No line named a fault, but lsar failed or printed past the limit, so the archive cannot
    // pass.
    report.verdict = Verdict::kDamaged;
    report.reason = "lsar status " + std::to_string(run.result.status);
  }
  return report;
}

// nomarch prints one line per member: the name, a tab, "ok" or what went wrong.
std::optional<TestReport> TestWithNomarch(const PrivateLink& link, const ArchiverTools& tools,
                                          std::string* crash) {
  // Returns nothing under the same terms as the lsar test: no start, or a crash noted in `crash`.
  Run run = RunReader({tools.nomarch->string(), "-t", link.path().string()}, link.directory(),
                      tools, kMostReportBytes);
  if (!run.result.started) return std::nullopt;
  if (Crashed(run)) {
    *crash = CrashNote("nomarch", run, tools);
    return std::nullopt;
  }
  TestReport report;
  std::string_view text = run.output;
  int members = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline takes all the remaining text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t tab = line.find('\t');
    // Lines without a tab are not about a member and do not count as one.
    if (tab == std::string_view::npos) continue;
    ++members;
    std::string name(line.substr(0, tab));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string_view result = line.substr(tab + 1);
    if (result == "ok") continue;
    const std::string entry = name + ": " + std::string(result);
    // A method nomarch cannot unpack is a limit of the reader, not damage, so it becomes a
    // warning.
    if (result.starts_with("unsupported") || result.find("don't know") != std::string_view::npos) {
      report.warnings.push_back(entry);
    } else if (report.verdict != Verdict::kDamaged) {
      // The first damaged member gives the reason, and later ones do not replace it.
      report.verdict = Verdict::kDamaged;
      report.reason = entry;
    }
  }
  if (report.verdict == Verdict::kDamaged) return report;
  // A failing status is excused when warnings exist, since unsupported members may account for it.
  // With no member line at all, even status 0 means nothing was read.
  if (members == 0 || (run.result.status != 0 && report.warnings.empty())) {
    report.verdict = Verdict::kDamaged;
    report.reason = "not a readable ARC archive";
  } else if (!report.warnings.empty()) {
    report.verdict = Verdict::kUntested;
  }
  return report;
}

}  // namespace

// Starts from "tool missing" and replaces that only when something better is known, so a
// configured program that cannot be started still ends as missing.
TestReport TestWithHostReader(HostFormat format, const std::filesystem::path& archive,
                              const ArchiverTools& tools) {
  TestReport report;
  report.verdict = Verdict::kToolMissing;
  report.reason = format == HostFormat::kArc ? "lsar or nomarch" : "lsar";
  std::error_code error;
  // A link is followed, and a missing file gives false as well, so it too ends with this reason.
  if (!std::filesystem::is_regular_file(archive, error)) {
    // A reader would wait on a pipe until its time ran out.
    report.verdict = Verdict::kDamaged;
    report.reason = "not a regular file";
    return report;
  }
  PrivateLink link(archive, format);
  if (link.path().empty()) {
    report.verdict = Verdict::kUntested;
    report.warnings.push_back("no private link to the archive could be made");
    return report;
  }
  std::vector<std::string> crashes;
  std::string crash;
  if (tools.lsar) {
    if (std::optional<TestReport> judged = TestWithLsar(format, link, tools, &crash)) {
      return *judged;
    }
    if (!crash.empty()) crashes.push_back(crash);
  }
  // Cleared so that a crash of lsar is not added a second time when nomarch merely fails to start.
  crash.clear();
  if (format == HostFormat::kArc && tools.nomarch) {
    if (std::optional<TestReport> judged = TestWithNomarch(link, tools, &crash)) {
      // Another reader's word stands; the first one's crash is told beside it.
      judged->warnings.insert(judged->warnings.begin(), crashes.begin(), crashes.end());
      return *judged;
    }
    if (!crash.empty()) crashes.push_back(crash);
  }
  if (!crashes.empty()) {
    // A reader that crashed or hung has no opinion on the archive.
    report.verdict = Verdict::kUntested;
    report.reason.clear();
    report.warnings = crashes;
  }
  return report;
}

// A member that fails does not end the extraction: it is named on `out`, and the rest are still
// tried.
ExtractReport ExtractWithHostReader(HostFormat format, const std::filesystem::path& archive,
                                    const std::vector<std::string>& patterns,
                                    const ExtractTarget& target, const ArchiverTools& tools,
                                    OutputSink& out) {
  ExtractReport report;
  // Both are needed: lsar lists and checks the members, unar unpacks them.
  if (!tools.lsar || !tools.unar) {
    report.tool_missing = true;
    return report;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(archive, error)) {
    WriteLine(out, "Cannot read " + archive.filename().string() + ": not a regular file");
    report.status = kExtractFailed;
    return report;
  }
  PrivateLink link(archive, format);
  if (link.path().empty()) {
    WriteLine(out, "Cannot read " + archive.filename().string() + ": no private link to it");
    report.status = kExtractFailed;
    return report;
  }
  Run listing = RunReader({tools.lsar->string(), "-ja", "-nr", link.path().string()},
                          link.directory(), tools, kMostReportBytes);
  std::optional<std::vector<LsarMember>> members;
  // A partial listing is not used, as members missing from it would pass unnoticed.
  if (listing.result.started && !Crashed(listing) && !listing.too_much) {
    members = ParseLsarListing(listing.output);
  }
  if (!members) {
    WriteLine(out, "Cannot read " + archive.filename().string());
    report.status = kExtractFailed;
    return report;
  }
  MemberPlacer placer(target, out);
  MemberSelection selection(patterns);
  bool failed = false;
  for (const LsarMember& member : *members) {
    // A folder in the listing is named as no regular file, as lsar lists it.
    std::optional<std::string> dos_name =
        selection.Take(member.name, /*is_directory=*/false, member.is_regular, out);
    if (!dos_name) continue;
    // Made ahead because two checks use it: the size the listing states and the bytes unar really
    // sends.
    const std::string too_large = *dos_name + " is larger than " +
                                  std::to_string(tools.member_limit) + " bytes: not extracted";
    if (member.size > tools.member_limit) {
      WriteLine(out, too_large);
      failed = true;
      continue;
    }
    // Members are chosen by their number in the listing, so wildcards or repeated names inside the
    // archive cannot select another one.
    const std::string index = std::to_string(member.index);
    // unar writes what it unpacks to its output without checking it: lsar checks first.
    Run test = RunReader({tools.lsar->string(), "-t", "-nr", "-i", link.path().string(), index},
                         link.directory(), tools, kMostReportBytes);
    const LsarTestLines lines = ParseLsarTest(test.output);
    // One index was asked for, so exactly one pass must be reported; a zero status with no passed
    // line is not enough.
    if (Crashed(test) || test.result.status != 0 || lines.passed != 1) {
      WriteLine(out, *dos_name + ": fails its test, not extracted");
      failed = true;
      continue;
    }
    // The member arrives on standard output, held in memory up to the member limit; -q keeps
    // unar's own messages out of the data.
    Run data =
        RunReader({tools.unar->string(), "-o", "-", "-nr", "-q", "-i", link.path().string(), index},
                  link.directory(), tools, tools.member_limit);
    // The listed size may be too low: with a limit of 1000, a member listed as 900 that unpacks to
    // 1200 is caught here.
    if (data.too_much) {
      WriteLine(out, too_large);
      failed = true;
    } else if (Crashed(data) || data.result.status != 0) {
      WriteLine(out, *dos_name + ": cannot be extracted (unar status " +
                         std::to_string(data.result.status) + ")");
      failed = true;
    } else if (placer.Place(*dos_name, data.output)) {
      // Counts only members the placer reports as placed.
      ++report.written;
    }
  }
  // One failure outweighs the successes: with one member written and one failed, the status is
  // `kExtractFailed` and `written` is 1. A match that was only skipped still counts as done, not
  // as no match.
  report.status = failed ? kExtractFailed : (selection.matched() ? kExtractDone : kExtractNoMatch);
  return report;
}

}  // namespace quillar
