#include "platform/host/host_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/failure.h"
#include "platform/host/command_tail.h"
#include "platform/host_process.h"
#include "platform/interruption.h"
#include "platform/shell/shell.h"

namespace quillar {

namespace {

class StderrSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override {
    std::fflush(stdout);  // keep the console's order on a shared terminal or pipe
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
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
bool SettleTimeZone() {
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
  return true;
}

}  // namespace

HostPlatform::HostPlatform(std::vector<std::string> args, ConsoleSettings console_settings)
    : time_zone_settled_(SettleTimeZone()),
      args_(std::move(args)),
      cwd_(CurrentDirectory()),
      fs_(DosFileSystem::FromEnvironment()),
      console_(stdout, console_settings),
      channels_(fs_, cwd_) {
  command_tail_ = BuildCommandTail(args_, fs_, cwd_);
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

std::string HostPlatform::CommandTail() { return command_tail_; }

void HostPlatform::RunCommand(std::string_view line) {
  if (line.size() > kMaxCommandLine) {
    throw Failure("command line longer than 124 characters, not run: " + std::string(line));
  }
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && comspec[0] != '\0') {
    RunThroughComspec(comspec, line);
  } else {
    RunInProcess(line);
  }
}

void HostPlatform::RunInProcess(std::string_view line) {
  StderrSink err;
  Shell shell(fs_, cwd_, console_.RawSink(), err);
  shell.RunLine(line);
  if (const int signal_number = ::quillar::PendingStopSignal()) {
    throw Failure("stopped by signal " + std::to_string(signal_number) +
                      " while running: " + std::string(line),
                  FailureKind::kInterrupted);
  }
  if (shell.exhausted()) throw Failure(*shell.exhausted(), FailureKind::kExhausted);
}

void HostPlatform::RunThroughComspec(const std::string& comspec, std::string_view line) {
  std::optional<std::filesystem::path> program;
  if (comspec.find('/') != std::string::npos) {
    program = comspec;
  } else {
    program = FindOnPath(comspec, false);
  }
  if (!program || access(program->c_str(), X_OK) != 0) {
    throw Failure("cannot start the command interpreter " + comspec + " for: " + std::string(line));
  }
  std::fflush(stdout);
  HostProcessRequest request;
  request.argv = {program->string(), "/C", std::string(line)};
  request.working_directory = cwd_;
  request.on_output = [this](std::string_view bytes) {
    console_.WriteRaw(bytes);
    return true;
  };
  request.stderr_fd = STDERR_FILENO;
  request.timeout_seconds = CommandTimeoutSeconds();
  const HostProcessResult result = RunHostProcess(request);
  if (!result.started) {
    throw Failure("cannot start the command interpreter " + comspec + " for: " + std::string(line));
  }
  if (result.interrupted) {
    throw Failure("stopped by signal " + std::to_string(::quillar::PendingStopSignal()) +
                      " while running: " + std::string(line),
                  FailureKind::kInterrupted);
  }
}

std::optional<FileIdentity> HostPlatform::Identify(std::string_view name) {
  std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  if (!host) return std::nullopt;
  struct stat st {};
  if (stat(host->c_str(), &st) != 0) return std::nullopt;
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

bool HostPlatform::IsCurrentDirectory(std::string_view dos_directory) {
  std::optional<std::filesystem::path> host = fs_.Resolve(dos_directory, cwd_);
  if (!host) return false;
  std::error_code ec;
  return std::filesystem::equivalent(*host, cwd_, ec);
}

void HostPlatform::ReportProblem(std::string_view line) {
  std::fflush(stdout);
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

void HostPlatform::Finish() {
  channels_.CloseAll();
  console_.Finish();
}

}  // namespace quillar
