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

#include "platform/dos/held_files.h"
#include "platform/host/command_tail.h"
#include "platform/interfaces/failure.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/interruption.h"
#include "platform/shell/file_transfer.h"

namespace quillar {

namespace {

// Falls back to the root when the host cannot name the current directory, for instance because it
// was deleted.
std::filesystem::path CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path("/") : cwd;
}

// Without TZ the C library looks at /etc/localtime again for every time conversion, and the
// archivers convert several per archive; naming the same zone once spares those lookups.
bool SettleTimeZone(const Settings& settings) {
  // The last argument 0 leaves a TZ already in the environment as it is.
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
      own_files_(cwd_),
      identities_(fs_, cwd_, speedups_.enabled),
      runner_(settings_, speedups_, fs_, cwd_, console_, held_files_.get()),
      console_meets_errors_(ConsoleMeetsErrors()),
      disk_shortcuts_(channels_, own_files_, fs_, cwd_) {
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

std::optional<FileIdentity> HostPlatform::Identify(std::string_view name) {
  return identities_.Identify(name);
}

std::string HostPlatform::CommandTail() { return command_tail_; }

void HostPlatform::RunCommand(std::string_view line) {
  // The interpreter's messages in the program's own form: one line each, "quillar: ".
  for (const std::string& error : RunCommandTakingErrors(line)) ReportProblem(error);
}

std::vector<std::string> HostPlatform::RunCommandTakingErrors(std::string_view line) {
  std::vector<std::string> errors;
  try {
    // What the command writes on standard error comes after the warnings made before it.
    WriteNotices();
    runner_.Run(line, errors);
  } catch (const Failure&) {
    // The line did not end as a command does: what it said comes before the failure's report.
    for (const std::string& error : errors) ReportProblem(error);
    throw;
  }
  return errors;
}

bool HostPlatform::IsCurrentDirectory(std::string_view dos_directory) {
  std::optional<std::filesystem::path> host = fs_.Resolve(dos_directory, cwd_);
  if (!host) return false;
  std::error_code ec;
  // Compares the directories themselves rather than their names, so another spelling or a link to
  // the working directory counts as it. An error counts as no.
  return std::filesystem::equivalent(*host, cwd_, ec);
}

void HostPlatform::ReportProblem(std::string_view line) {
  WriteNotices();
  if (console_meets_errors_) std::fflush(stdout);
  std::fprintf(stderr, "quillar: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

// False only when the lock is already taken. Where locking is not possible the answer is true,
// after a warning, so true does not prove that the lock is held.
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
  // A directory that does not resolve, or is something else, is passed over silently. The flag
  // handed on is worked out by comparing the directories, so naming the working directory by its
  // DOS path has the same effect as passing an empty name.
  std::optional<std::filesystem::path> host = fs_.Resolve(dos_directory, cwd_);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) return;
  ::quillar::RemoveStaleWorkFiles(*host, std::filesystem::equivalent(*host, cwd_, ec));
}

std::optional<std::string> HostPlatform::ConfirmCopy(std::string_view original,
                                                     std::string_view copy) {
  const std::optional<std::filesystem::path> from = fs_.Resolve(original, cwd_);
  const std::optional<std::filesystem::path> to = fs_.Resolve(copy, cwd_);
  if (!to) return "no copy " + std::string(copy) + " was made";
  if (!from || !SameContent(*from, *to)) {
    return "the copy " + std::string(copy) + " differs from " + std::string(original);
  }
  if (!SyncToDisk(*to)) return "the copy " + std::string(copy) + " cannot be written to the disk";
  return std::nullopt;
}

std::optional<std::string> HostPlatform::ReadFileBytes(std::string_view name, std::uint64_t offset,
                                                       std::uint64_t length) {
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  if (!host) return std::nullopt;
  const Fd fd(::open(host->c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    throw Failure("cannot read " + std::string(name) + ": " + DescribeError(errno));
  }
  std::string bytes(length, '\0');
  if (!ReadAllAt(fd.get(), offset, bytes)) {
    const int error_number = errno;
    throw Failure("cannot read " + std::string(name) + ": " + DescribeError(error_number));
  }
  return bytes;
}

std::vector<std::string> HostPlatform::ReadOwnLines(std::string_view file) {
  return own_files_.ReadLines(file);
}
void HostPlatform::AppendOwnLine(std::string_view file, std::string_view line) {
  own_files_.AppendLine(file, line);
}
void HostPlatform::AppendOwnText(std::string_view file, std::string_view text) {
  own_files_.AppendText(file, text);
}
void HostPlatform::SyncOwnFile(std::string_view file) { own_files_.Sync(file); }
void HostPlatform::CheckOwnFiles(const std::vector<std::string_view>& files) {
  own_files_.Check(files);
}
void HostPlatform::RemoveOwnFile(std::string_view file) { own_files_.Remove(file); }
std::string HostPlatform::KeepAside(std::string_view name) {
  const std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
  if (!host) throw Failure("cannot keep " + std::string(name) + ": it is not there");
  return kept_.Keep(*host, name);
}

// The leading `::quillar::` picks the free function; the bare name would call this method again
// without end.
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

// The status from resolving usually answers without another look at the disk. Only when it is
// unfilled or a link's own is the host asked again, following the link. A link that leads nowhere
// then comes out as kOther, not kMissing, since its name was found.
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

// Returns the texts and reports nothing itself. For drive D set to "games" the text starts
// "QUILLAR_DRIVE_D=games is not an absolute path" and goes on to name the root in use. A relative
// root gets this message alone: whether it is a directory is not tested.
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
