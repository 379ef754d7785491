/*
 * Builds command lines for unzip, runs them through RunHostProcess and copies how the run ended
 * into an UnzipOutcome. A test keeps only the state of the run, while an extraction also collects
 * the output, chunk by chunk, up to a limit. The exit status is sorted by two separate predicates;
 * whether the run started or timed out is told by fields of its own.
 */
#include "platform/archivers/unzip_fallback.h"

#include "platform/archivers/member_names.h"
#include "platform/host_process.h"

namespace quillar {
namespace {

constexpr int kUnsupported = 81;
constexpr int kNoPassword = 82;
constexpr int kNoMatch = 11;

// unzip takes the archive name as a wildcard pattern as well, and tries NAME.zip when NAME
// does not exist; an escaped absolute path names exactly one file.
std::vector<std::string> BaseArguments(const std::filesystem::path& unzip,
                                       const std::filesystem::path& archive, const char* mode) {
  return {unzip.string(), mode, EscapeUnzipPattern(std::filesystem::absolute(archive).string())};
}

HostProcessRequest RequestFor(std::vector<std::string> argv, const std::filesystem::path& archive,
                              int timeout_seconds) {
  HostProcessRequest request;
  request.argv = std::move(argv);
  // Made absolute first, because the parent of a bare "a.zip" would be an empty path.
  request.working_directory = std::filesystem::absolute(archive).parent_path();
  request.timeout_seconds = timeout_seconds;
  return request;
}

}  // namespace

bool UnzipSaysSound(int status) { return status == 0 || status == 1; }

// Statuses such as 2 or 3 satisfy neither this nor UnzipSaysSound.
bool UnzipSaysUntestable(int status) {
  return status == kUnsupported || status == kNoPassword || status == kNoMatch;
}

UnzipOutcome UnzipTest(const std::filesystem::path& unzip, const std::filesystem::path& archive,
                       const std::vector<std::string>& members, int timeout_seconds) {
  std::vector<std::string> argv = BaseArguments(unzip, archive, "-tqq");
  // unzip reads member names as patterns too: unescaped, "a[1].txt" would mean "a1.txt".
  for (const std::string& member : members) argv.push_back(EscapeUnzipPattern(member));
  HostProcessResult run = RunHostProcess(RequestFor(std::move(argv), archive, timeout_seconds));
  UnzipOutcome outcome;
  outcome.started = run.started;
  outcome.timed_out = run.timed_out;
  outcome.status = run.status;
  return outcome;
}

UnzipOutcome UnzipExtract(const std::filesystem::path& unzip, const std::filesystem::path& archive,
                          const std::string& member, std::uint64_t limit, int timeout_seconds) {
  std::vector<std::string> argv = BaseArguments(unzip, archive, "-p");
  argv.push_back(EscapeUnzipPattern(member));
  UnzipOutcome outcome;
  HostProcessRequest request = RequestFor(std::move(argv), archive, timeout_seconds);
  request.on_output = [&outcome, limit](std::string_view chunk) {
    // Checked before appending, so the data never passes the limit. With a limit of 10 and 8 bytes
    // held, a chunk of 2 fits; a chunk of 3 is dropped whole and the 8 bytes stay.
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
  return outcome;
}

}  // namespace quillar
