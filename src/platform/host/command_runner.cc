#include "platform/host/command_runner.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/archive_lookahead.h"
#include "platform/archivers/content_digest.h"
#include "platform/archivers/lookahead_limits.h"
#include "platform/dos/held_files.h"
#include "platform/interfaces/failure.h"
#include "platform/process/host_process.h"
#include "platform/process/interruption.h"
#include "platform/shell/shell.h"

namespace quillar {

namespace {

// What the interpreter writes on standard error, cut into lines (CR LF or LF), so that each
// message can be reported in the program's own form or handed to the step that asked.
class ErrorLines : public OutputSink {
 public:
  explicit ErrorLines(std::vector<std::string>& lines) : lines_(lines) {}
  void Write(std::string_view bytes) override {
    for (char c : bytes) {
      if (c == '\n') {
        EndLine();
      } else {
        partial_ += c;
      }
    }
  }
  void Finish() {
    if (!partial_.empty()) EndLine();
  }

 private:
  void EndLine() {
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    if (!partial_.empty()) lines_.push_back(partial_);
    partial_.clear();
  }
  std::vector<std::string>& lines_;
  std::string partial_;
};

}  // namespace

CommandRunner::CommandRunner(const Settings& settings, const Speedups& speedups, DosFileSystem& fs,
                             const std::filesystem::path& working_directory, Console& console,
                             HeldFiles* held_files)
    : settings_(settings),
      fs_(fs),
      cwd_(working_directory),
      console_(console),
      held_files_(held_files),
      archive_caches_(std::make_unique<ArchiveCaches>()) {
  // Without the run's shortcuts the archivers take only the digests of what they read.
  archive_caches_->shortcuts = speedups.enabled;
  archive_caches_->hasher = &hasher_;
  // An outside interpreter runs its own archivers: nothing of ours works ahead for it.
  if (speedups.look_ahead && settings_.comspec.empty()) {
    lookahead_ = std::make_unique<ArchiveLookahead>(LookaheadLimitsOfThisProcess());
  }
}

CommandRunner::~CommandRunner() = default;

void CommandRunner::KeepArchiveDigests() {
  archive_caches_->digests.Want();
  // With the run's shortcuts SHA-256 is looked up meanwhile, off the run's way.
  if (archive_caches_->shortcuts) hasher_.Prefetch();
}

std::optional<Sha256> CommandRunner::ContentDigest(std::string_view name,
                                                   const FileIdentity& identity) {
  // Hashed by the test that read it (by the look-ahead's worker, or as the test read it
  // here), with or without the run's shortcuts: found by the identity alone.
  if (std::optional<Sha256> kept = archive_caches_->digests.Find(identity)) return kept;
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  if (!host) return std::nullopt;
  if (lookahead_) {
    if (std::optional<Sha256> made = lookahead_->DigestMadeFor(*host, identity)) return made;
  }
  // Read by a host program (an outside interpreter, a member only unzip reads, an archive
  // handed to arj), or changed since its test: the file is read once more, here.
  return hasher_.OfFile(*host, identity);
}

std::optional<FileIdentity> CommandRunner::ArchiveDescribed(std::string_view name) {
  std::optional<ArchiveCaches::Described> described = std::exchange(archive_caches_->described, {});
  if (!described || described->named != name) return std::nullopt;
  return described->identity;
}

void CommandRunner::Run(std::string_view line, std::vector<std::string>& errors) {
  // Whatever a command does may change the archive an extraction before it read.
  archive_caches_->described.reset();
  if (line.size() > kMaxCommandLine) {
    throw Failure("command line longer than 124 characters, not run: " + std::string(line),
                  FailureKind::kCommandNotRun);
  }
  if (!settings_.comspec.empty()) {
    RunThroughComspec(settings_.comspec, line, errors);
  } else {
    RunInProcess(line, errors);
  }
}

void CommandRunner::RunInProcess(std::string_view line, std::vector<std::string>& errors) {
  ErrorLines err(errors);
  Shell shell(fs_, cwd_, console_.RawSink(), err, settings_, archive_caches_.get(),
              lookahead_.get());
  shell.RunLine(line);
  err.Finish();
  if (const int signal_number = ::quillar::PendingStopSignal()) {
    throw Failure("stopped by signal " + std::to_string(signal_number) +
                      " while running: " + std::string(line),
                  FailureKind::kInterrupted);
  }
  if (shell.exhausted()) throw Failure(*shell.exhausted(), FailureKind::kExhausted);
}

void CommandRunner::RunThroughComspec(const std::string& comspec, std::string_view line,
                                      std::vector<std::string>& errors) {
  std::optional<std::filesystem::path> program;
  if (comspec.find('/') != std::string::npos) {
    program = comspec;
  } else {
    program = FindOnPath(comspec, false, settings_.search_path);
  }
  if (!program || access(program->c_str(), X_OK) != 0) {
    throw Failure("cannot start the command interpreter " + comspec + " for: " + std::string(line),
                  FailureKind::kCommandNotRun);
  }
  std::fflush(stdout);
  HostProcessRequest request;
  request.argv = {program->string(), "/C", std::string(line)};
  request.working_directory = cwd_;
  request.on_output = [this](std::string_view bytes) {
    console_.WriteRaw(bytes);
    return true;
  };
  // Standard error goes to a file of its own and is read back as lines afterwards.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> err_file(std::tmpfile(), &std::fclose);
  request.stderr_fd = err_file ? ::fileno(err_file.get()) : STDERR_FILENO;
  request.timeout_seconds = settings_.command_timeout_seconds;
  request.environment = settings_.environment;
  // The outside interpreter sees the work files on the disk.
  if (held_files_) held_files_->WriteOutAll();
  const HostProcessResult result = RunHostProcess(request);
  if (err_file) {
    ErrorLines err(errors);
    std::rewind(err_file.get());
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, err_file.get())) > 0;) {
      err.Write(std::string_view(buffer, n));
    }
    err.Finish();
  }
  if (!result.started) {
    throw Failure("cannot start the command interpreter " + comspec + " for: " + std::string(line),
                  FailureKind::kCommandNotRun);
  }
  if (result.interrupted) {
    throw Failure("stopped by signal " + std::to_string(::quillar::PendingStopSignal()) +
                      " while running: " + std::string(line),
                  FailureKind::kInterrupted);
  }
}

}  // namespace quillar
