#include "platform/host/host_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/archivers/archive_caches.h"
#include "platform/archivers/archive_lookahead.h"
#include "platform/archivers/lookahead_limits.h"
#include "platform/dos/file_times.h"
#include "platform/dos/held_files.h"
#include "platform/host/command_tail.h"
#include "platform/interfaces/failure.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/host_process.h"
#include "platform/process/interruption.h"
#include "platform/shell/file_transfer.h"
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

std::filesystem::path CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path("/") : cwd;
}

}  // namespace

namespace {

// Without TZ the C library looks at /etc/localtime again for every time conversion, and the
// archivers convert several per archive; naming the same zone once spares those lookups.
bool SettleTimeZone(const Settings& settings) {
  if (!settings.time_zone_set) setenv("TZ", ":/etc/localtime", 0);
  tzset();
  return true;
}

}  // namespace

namespace {

// Whether the console's pending text goes out before a line on standard error: where both
// meet (a terminal, one file or pipe), so that they show in the order they were made.
// Elsewhere the order of two files is no part of either, and a run that reports a line for
// many archives would write its console in as many pieces.
bool ConsoleMeetsErrors() {
  struct stat out {
  }, err{};
  if (::isatty(STDOUT_FILENO) || ::isatty(STDERR_FILENO)) return true;
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return true;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace

HostPlatform::HostPlatform(std::vector<std::string> args, Settings settings,
                           ConsoleSettings console_settings, Speedups speedups)
    : settings_(std::move(settings)),
      speedups_(speedups),
      time_zone_settled_(SettleTimeZone(settings_)),
      args_(std::move(args)),
      cwd_(CurrentDirectory()),
      held_files_(speedups_.enabled ? std::make_unique<HeldFiles>() : nullptr),
      fs_(settings_.drives, speedups_.enabled, held_files_.get()),
      console_(stdout, console_settings),
      channels_(fs_, cwd_),
      archive_caches_(speedups_.enabled ? std::make_unique<ArchiveCaches>() : nullptr),
      console_meets_errors_(ConsoleMeetsErrors()) {
  command_tail_ = BuildCommandTail(args_, fs_, cwd_);
  // An outside interpreter runs its own archivers: nothing of ours works ahead for it.
  if (speedups_.look_ahead && settings_.comspec.empty()) {
    lookahead_ = std::make_unique<ArchiveLookahead>(LookaheadLimitsOfThisProcess());
  }
}

HostPlatform::~HostPlatform() { Finish(); }

void HostPlatform::SetColours(int foreground, int background) {
  console_.SetColours(foreground, background);
}
void HostPlatform::ConsoleWrite(std::string_view text) { console_.Write(text); }
void HostPlatform::ConsoleWriteLine(std::string_view text) { console_.WriteLine(text); }

void HostPlatform::OpenRead(int channel, std::string_view name) {
  channels_.OpenRead(channel, name);
}
void HostPlatform::OpenWrite(int channel, std::string_view name) {
  channels_.OpenWrite(channel, name);
}
void HostPlatform::OpenAppend(int channel, std::string_view name) {
  channels_.OpenAppend(channel, name);
}
std::string HostPlatform::ReadLine(int channel) { return channels_.ReadLine(channel); }
bool HostPlatform::AtEndOfFile(int channel) { return channels_.AtEndOfFile(channel); }
void HostPlatform::WriteLine(int channel, std::string_view text) {
  channels_.WriteLine(channel, text);
}
void HostPlatform::CloseChannel(int channel) { channels_.CloseChannel(channel); }
void HostPlatform::DeleteFiles(std::string_view name) { channels_.DeleteFiles(name); }
std::uint64_t HostPlatform::ChannelLength(int channel) { return channels_.Length(channel); }
void HostPlatform::TruncateChannel(int channel, std::uint64_t length) {
  channels_.Truncate(channel, length);
}
void HostPlatform::FlushChannel(int channel, bool to_disk) { channels_.Flush(channel, to_disk); }
bool HostPlatform::SurelyFits(int channel, std::uint64_t more_bytes) {
  return channels_.SurelyFits(channel, more_bytes);
}

std::string HostPlatform::CommandTail() { return command_tail_; }

void HostPlatform::RunCommand(std::string_view line) {
  // The interpreter's messages in the program's own form: one line each, "quillar: ".
  for (const std::string& error : RunCommandTakingErrors(line)) ReportProblem(error);
}

std::vector<std::string> HostPlatform::RunCommandTakingErrors(std::string_view line) {
  std::vector<std::string> errors;
  try {
    Run(line, errors);
  } catch (const Failure&) {
    // The line did not end as a command does: what it said comes before the failure's report.
    for (const std::string& error : errors) ReportProblem(error);
    throw;
  }
  return errors;
}

void HostPlatform::Run(std::string_view line, std::vector<std::string>& errors) {
  // What the command writes on standard error comes after the warnings made before it.
  WriteNotices();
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

void HostPlatform::RunInProcess(std::string_view line, std::vector<std::string>& errors) {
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

void HostPlatform::RunThroughComspec(const std::string& comspec, std::string_view line,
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

FileIdentity HostPlatform::IdentityOf(const struct stat& status) {
  FileIdentity id;
  id.device = status.st_dev;
  id.inode = status.st_ino;
  id.size = static_cast<std::uint64_t>(status.st_size);
  id.modified_ns = Nanoseconds(status.st_mtim);
  return id;
}

std::optional<FileIdentity> HostPlatform::IdentityFound(const std::optional<std::string>& host,
                                                        struct stat& status) {
  if (!host) return std::nullopt;
  // The status taken while resolving serves unless it is a link's own.
  if ((status.st_mode == 0 || S_ISLNK(status.st_mode)) && stat(host->c_str(), &status) != 0) {
    return std::nullopt;
  }
  return IdentityOf(status);
}

bool HostPlatform::IsCurrentDirectory(std::string_view dos_directory) {
  std::optional<std::filesystem::path> host = fs_.Resolve(dos_directory, cwd_);
  if (!host) return false;
  std::error_code ec;
  return std::filesystem::equivalent(*host, cwd_, ec);
}

void HostPlatform::ReportProblem(std::string_view line) {
  WriteNotices();
  if (console_meets_errors_) std::fflush(stdout);
  std::fprintf(stderr, "quillar: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

bool HostPlatform::LockWorkingDirectory() {
  std::string reason;
  switch (lock_.Take(cwd_, reason)) {
    case DirectoryLock::Outcome::kLocked:
      return true;
    case DirectoryLock::Outcome::kTaken:
      return false;
    case DirectoryLock::Outcome::kUnavailable:
      // A file system without locks must not stop the work; the user hears of it.
      ReportProblem("warning: cannot lock the working directory " + cwd_.string() + ": " + reason +
                    "; a second run at once would not be noticed");
      return true;
  }
  return true;
}

void HostPlatform::RemoveStaleWorkFiles(std::string_view dos_directory) {
  if (dos_directory.empty()) {
    ::quillar::RemoveStaleWorkFiles(cwd_, /*working_directory=*/true);
    return;
  }
  std::optional<std::filesystem::path> host = fs_.Resolve(dos_directory, cwd_);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) return;
  ::quillar::RemoveStaleWorkFiles(*host, std::filesystem::equivalent(*host, cwd_, ec));
}

int HostPlatform::PendingStopSignal() { return ::quillar::PendingStopSignal(); }

void HostPlatform::Notice(std::string_view line) {
  // Where standard error meets nothing else, warnings wait for a few kilobytes of them: a
  // run that warns of every archive would otherwise write each on its own. A failure, a
  // command line and the run's end write them first, so that the lines keep their order.
  if (console_meets_errors_) {
    ReportProblem(line);
    return;
  }
  held_notices_ += "quillar: ";
  held_notices_ += line;
  held_notices_ += '\n';
  if (held_notices_.size() >= kHeldNoticeBytes) WriteNotices();
}

void HostPlatform::WriteNotices() {
  if (held_notices_.empty()) return;
  std::fwrite(held_notices_.data(), 1, held_notices_.size(), stderr);
  std::fflush(stderr);
  held_notices_.clear();
}

PathKind HostPlatform::KindOf(std::string_view dos_path) {
  struct stat st {};
  const std::optional<std::string> host = fs_.ResolveText(dos_path, cwd_, st);
  if (!host) return PathKind::kMissing;
  if (st.st_mode != 0 && !S_ISLNK(st.st_mode)) {
    return S_ISDIR(st.st_mode) ? PathKind::kDirectory : PathKind::kOther;
  }
  std::error_code ec;
  return std::filesystem::is_directory(*host, ec) ? PathKind::kDirectory : PathKind::kOther;
}

std::optional<std::string> HostPlatform::DosFormOfHostPath(std::string_view text) {
  const std::filesystem::path path{std::string(text)};
  if (!path.is_absolute()) return std::nullopt;
  return fs_.ToDos(path.lexically_normal());
}

std::string HostPlatform::CurrentDirectoryName() { return cwd_.string(); }

void HostPlatform::FinishConsole() {
  console_.Finish();
  WriteNotices();
}

std::vector<std::string> HostPlatform::DriveSettingProblems() {
  std::vector<std::string> problems;
  for (const auto& [letter, root] : settings_.drives) {
    const std::string variable = std::string("QUILLAR_DRIVE_") + letter;
    const std::string value = root.string();
    std::error_code ec;
    if (!root.is_absolute()) {
      problems.push_back(variable + "=" + value + " is not an absolute path; drive " + letter +
                         ": is taken as " + fs_.DriveRoot(letter).value_or(root).string());
    } else if (!std::filesystem::is_directory(root, ec)) {
      problems.push_back(variable + "=" + value + " is not a directory; nothing on drive " +
                         letter + ": can be found");
    }
  }
  return problems;
}

void HostPlatform::Finish() {
  WriteNotices();
  channels_.CloseAll();
  // What is left of the work files ends on the disk, as without holding them.
  if (held_files_) held_files_->WriteOutAll();
  console_.Finish();
}

}  // namespace quillar
