/*
 * Runs the external unzip program to test, extract or list an archive, and turns what it exits
 * with or prints into plain structs. Each entry point builds an argument list on an ArchiveAlias,
 * wraps it in a request with RequestFor and hands it to RunHostProcess. Testing and extraction
 * copy the run's result into an UnzipOutcome, which the two UnzipSays functions then interpret.
 * Listing instead gathers the printed text and parses it line by line.
 */
#include "platform/archivers/zip/unzip_fallback.h"

#include "platform/archivers/archive_alias.h"
#include "platform/archivers/member_names.h"
#include "platform/process/host_process.h"

namespace quillar {
namespace {

constexpr int kUnsupported = 81;
constexpr int kNoPassword = 82;
constexpr int kNoMatch = 11;

// The archive goes by its alias: unzip would take its name as a pattern.
std::vector<std::string> BaseArguments(const std::filesystem::path& unzip,
                                       const ArchiveAlias& archive, const char* mode) {
  return {unzip.string(), mode, archive.path().string()};
}

HostProcessRequest RequestFor(std::vector<std::string> argv, const std::filesystem::path& archive,
                              const ArchiverTools& tools) {
  HostProcessRequest request;
  request.argv = std::move(argv);
  // Made absolute first, because the parent of a bare "a.zip" would be an empty path.
  request.working_directory = std::filesystem::absolute(archive).parent_path();
  request.timeout_seconds = tools.timeout_seconds;
  if (tools.environment) request.environment = *tools.environment;
  // Options from these would change what unzip matches and prints (-C, -a, ...).
  request.drop_environment = {"UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT"};
  return request;
}

// One member line of "unzip -Z": mode, version, system, size, type, method, date, time, then
// one blank and the name as stored.
std::optional<UnzipMember> ParseListingLine(std::string_view line) {
  // Each pass skips blanks, then takes text up to the next blank, so `at` ends on the blank after
  // the time. A line that runs out before the eighth field is no member line.
  std::size_t at = 0;
  std::string_view fields[8];
  for (std::string_view& field : fields) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) return std::nullopt;
    field = line.substr(at, end - at);
    at = end;
  }
  if (at + 1 >= line.size()) return std::nullopt;
  std::string_view mode = fields[0];
  // Drops the lines around the members: a totals line starting "3 files," fails because "3" is
  // shorter than 7 characters.
  if (mode.size() < 7 || fields[1].find('.') == std::string_view::npos) return std::nullopt;
  if (fields[3].find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  UnzipMember member;
  // Exactly one blank is skipped, so a stored name that itself begins with blanks keeps them.
  member.name = std::string(line.substr(at + 1));
  member.is_regular =
      (mode[0] == '-' || mode[0] == '?') && !(member.name.size() > 0 && member.name.back() == '/');
  member.size = std::stoull(std::string(fields[3]));
  return member;
}

}  // namespace

bool UnzipSaysSound(const UnzipOutcome& outcome) {
  // `started` has to be tested, as a default UnzipOutcome already carries status 1, which counts
  // as sound here.
  return outcome.started && !outcome.timed_out && outcome.signal == 0 &&
         (outcome.status == 0 || outcome.status == 1);
}

bool UnzipSaysUntestable(const UnzipOutcome& outcome) {
  if (outcome.timed_out || outcome.signal != 0) return true;
  // Not the opposite of UnzipSaysSound: exit status 3 makes both false.
  return outcome.status == kUnsupported || outcome.status == kNoPassword ||
         outcome.status == kNoMatch;
}

UnzipOutcome UnzipTest(const ArchiverTools& tools, const std::filesystem::path& archive,
                       const std::vector<std::string>& members) {
  ArchiveAlias alias(archive);
  std::vector<std::string> argv = BaseArguments(*tools.unzip, alias, "-tqq");
  for (const std::string& member : members) argv.push_back(EscapeUnzipPattern(member));
  HostProcessResult run = RunHostProcess(RequestFor(std::move(argv), archive, tools));
  UnzipOutcome outcome;
  outcome.started = run.started;
  outcome.timed_out = run.timed_out;
  outcome.status = run.status;
  outcome.signal = run.signal;
  return outcome;
}

UnzipOutcome UnzipExtract(const ArchiverTools& tools, const std::filesystem::path& archive,
                          const std::string& member, std::uint64_t limit) {
  ArchiveAlias alias(archive);
  std::vector<std::string> argv = BaseArguments(*tools.unzip, alias, "-p");
  argv.push_back(EscapeUnzipPattern(member));
  UnzipOutcome outcome;
  HostProcessRequest request = RequestFor(std::move(argv), archive, tools);
  request.on_output = [&outcome, limit](std::string_view chunk) {
    // Checked before appending, so `data` never exceeds the limit: with 90 bytes held and a limit
    // of 100, a chunk of 20 is refused and the 90 stay.
    if (outcome.data.size() + chunk.size() > limit) {
      outcome.too_large = true;
      return false;
    }
    outcome.data.append(chunk);
    return true;
  };
  HostProcessResult run = RunHostProcess(request);
  outcome.started = run.started;
  outcome.timed_out = run.timed_out;
  outcome.status = run.status;
  outcome.signal = run.signal;
  return outcome;
}

std::optional<std::vector<UnzipMember>> UnzipList(const ArchiverTools& tools,
                                                  const std::filesystem::path& archive) {
  std::string listing;
  ArchiveAlias alias(archive);
  HostProcessRequest request = RequestFor(BaseArguments(*tools.unzip, alias, "-Z"), archive, tools);
  request.on_output = [&listing](std::string_view chunk) {
    listing.append(chunk);
    // Ends the run once 16 MiB are gathered; a stopped run gives no list below, rather than a
    // shortened one.
    return listing.size() < (std::size_t{16} << 20);
  };
  HostProcessResult run = RunHostProcess(request);
  if (!run.started || run.timed_out || run.stopped || run.signal != 0 ||
      (run.status != 0 && run.status != 1)) {
    return std::nullopt;
  }
  std::vector<UnzipMember> members;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    // The last line may lack a newline; `start` then passes the end and the loop finishes.
    if (end == std::string::npos) end = listing.size();
    // Unparsed lines are skipped, so a successful run can return an empty list, distinct from
    // nullopt.
    if (std::optional<UnzipMember> member =
            ParseListingLine(std::string_view(listing).substr(start, end - start))) {
      members.push_back(std::move(*member));
    }
    start = end + 1;
  }
  return members;
}

}  // namespace quillar
