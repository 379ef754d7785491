/*
 * Runs a host program in a session of its own and supervises it to its end. `RunHostProcess`
 * prepares descriptors, signals, environment and limits, spawns the child and passes its pid and
 * the output pipe to `Supervisor`. That loop waits for output, the child's end, the deadline or a
 * stop signal, kills the group when it must, and reaps the child. `FindOnPath` separately turns a
 * program name into an absolute path.
 */
#include "platform/process/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/dos/ascii.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"
#include "platform/process/interruption.h"

namespace quillar {
namespace {

using Clock = std::chrono::steady_clock;

// Spawn attributes and file actions, destroyed when done.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// A pidfd becomes readable when its process ends, so poll can wait for that together with the
// output. A failed call gives -1 as well, and the supervisor then polls at short intervals.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Milliseconds left until the deadline, never negative.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// A child ended by a signal has no exit code and counts as 1; `Run` reports the signal separately.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 1;
}

// Waits for the child and handles its output until it ends or is killed.
class Supervisor {
 public:
  // The request is kept by reference and must outlive the supervisor. A timeout of zero or less
  // puts the deadline at once.
  Supervisor(pid_t pid, int output_fd, const HostProcessRequest& request)
      : pid_(pid), output_(output_fd), pidfd_(OpenPidFd(pid)), request_(request) {
    deadline_ = Clock::now() + std::chrono::seconds(std::max(0, request.timeout_seconds));
  }

  HostProcessResult Run() {
    HostProcessResult result;
    result.started = true;
    int wait_status = 0;
    bool exited = false;
    while (!exited) {
      // Reaping comes first, so a child that has already ended counts as ended even if the
      // deadline has passed or a stop signal is pending.
      if (TryReap(wait_status)) {
        exited = true;
        break;
      }
      if (PendingStopSignal() != 0) {
        result.interrupted = true;
        KillGroup();
        break;
      }
      if (MillisecondsLeft(deadline_) == 0) {
        result.timed_out = true;
        KillGroup();
        break;
      }
      if (!WaitForEvent()) {
        result.stopped = true;
        KillGroup();
        break;
      }
    }
    // A killed child must still be waited for, or it would remain as a zombie.
    if (!exited) ::waitpid(pid_, &wait_status, 0);
    // What the program left running in its session goes with it, so that a pipe it holds
    // open cannot keep us waiting.
    ::kill(-pid_, SIGKILL);
    // Output left in the pipe is handed over only when the child ended by itself. A callback that
    // refuses it here still sets `stopped`, and with it status 1.
    if (exited && !result.stopped) Drain(result);
    result.status =
        (result.timed_out || result.stopped || result.interrupted) ? 1 : StatusOf(wait_status);
    // Names only a signal the child died of by itself, not the SIGKILL sent from the loop.
    if (exited && WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    return result;
  }

 private:
  bool TryReap(int& wait_status) {
    pid_t done = ::waitpid(pid_, &wait_status, WNOHANG);
    return done == pid_;
  }

  // The child leads its session, so its pid is also its group's number and the negative pid
  // reaches the processes still in that group. `Run` calls this before the child is reaped, while
  // the pid still belongs to it.
  void KillGroup() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }

  // Waits for output, the end of the child or a short while; false when on_output asked to stop.
  bool WaitForEvent() {
    pollfd fds[3];
    int count = 0;
    // A stop signal ends the wait at once.
    if (StopSignalDescriptor() >= 0) fds[count++] = {StopSignalDescriptor(), POLLIN, 0};
    // The output's place in `fds` depends on whether a stop descriptor precedes it.
    int output_index = -1;
    if (output_.get() >= 0) {
      output_index = count;
      fds[count++] = {output_.get(), POLLIN, 0};
    }
    if (pidfd_.get() >= 0) fds[count++] = {pidfd_.get(), POLLIN, 0};
    // Without a pidfd the child's end is noticed by polling.
    int wait_ms = MillisecondsLeft(deadline_);
    if (pidfd_.get() < 0) wait_ms = std::min(wait_ms, 5);
    int ready = ::poll(fds, count, wait_ms);
    // A timeout or an interrupted poll is no reason to stop: `Run` goes round and checks the
    // child, the signal and the deadline again.
    if (ready <= 0 || output_index < 0) return true;
    // A hang-up must be read too: the read that finds the end closes the pipe, which would
    // otherwise wake every later poll at once.
    if (fds[output_index].revents & (POLLIN | POLLHUP | POLLERR)) return ReadChunk();
    return true;
  }

  // Reads one chunk of output; false when on_output asked to stop.
  bool ReadChunk() {
    char buffer[65536];
    ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (got <= 0) {
      output_.Close();
      return true;
    }
    // The view points into the local buffer and holds only during the call.
    return request_.on_output(std::string_view(buffer, static_cast<size_t>(got)));
  }

  // After the program ended: hands over what is still in the pipe.
  void Drain(HostProcessResult& result) {
    while (output_.get() >= 0) {
      pollfd fd = {output_.get(), POLLIN, 0};
      // The zero timeout takes what is there without waiting, even if a process that left the
      // session still holds the pipe open.
      if (::poll(&fd, 1, 0) <= 0) break;
      if (!ReadChunk()) {
        result.stopped = true;
        break;
      }
    }
  }

  pid_t pid_;
  Fd output_;
  Fd pidfd_;
  const HostProcessRequest& request_;
  Clock::time_point deadline_;
};

}  // namespace

HostProcessResult RunHostProcess(const HostProcessRequest& request) {
  HostProcessResult failed;
  if (request.argv.empty()) return failed;

  SpawnSetup setup;
  // The new session is what lets the supervisor kill the child's whole group by its pid.
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  sigset_t all;
  sigfillset(&all);
  // Ignored signals and the signal mask survive an exec. Resetting both keeps this process's
  // choices from the program.
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attributes, &none);

  std::string input = request.stdin_file ? request.stdin_file->string() : "/dev/null";
  posix_spawn_file_actions_addopen(&setup.actions, 0, input.c_str(), O_RDONLY, 0);

  Fd read_end, write_end;
  // A given descriptor takes precedence over `on_output`, which is then never called because no
  // pipe exists.
  if (request.stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, request.stdout_fd, 1);
  } else if (request.on_output) {
    int ends[2];
    // Close-on-exec keeps both pipe ends out of the program; the duplicate made as descriptor 1
    // does not inherit the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      ThrowIfOutOfResources(errno, "cannot run " + request.argv.front());
      return failed;
    }
    read_end.Reset(ends[0]);
    write_end.Reset(ends[1]);
    posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), 1);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (request.stderr_fd >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, request.stderr_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  std::string directory = request.working_directory.string();
  // File actions run in the order added, so a relative input path is opened from this process's
  // directory, while a relative program path is resolved from the new one.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, directory.c_str());

  std::vector<char*> argv;
  // These pointers lead into the request's strings, which must stay unchanged until the spawn.
  for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  std::vector<char*> environment;
  for (const std::string& variable : request.environment) {
    // An entry without "=" is compared whole. Names must match exactly, case included.
    std::string_view name = std::string_view(variable).substr(0, variable.find('='));
    bool dropped = std::find(request.drop_environment.begin(), request.drop_environment.end(),
                             name) != request.drop_environment.end();
    if (!dropped) environment.push_back(const_cast<char*>(variable.c_str()));
  }
  environment.push_back(nullptr);

  // The child takes its limits from this process at the spawn: the file size limit is set
  // for the moment of the spawn only, while this process writes nothing.
  struct rlimit saved_limit {};
  const bool limited = request.file_size_limit && ::getrlimit(RLIMIT_FSIZE, &saved_limit) == 0;
  if (limited) {
    struct rlimit limit = saved_limit;
    limit.rlim_cur = static_cast<rlim_t>(*request.file_size_limit);
    // A soft limit above the hard one would be refused: with 100 MB asked and a hard limit of 50
    // MB, 50 MB is set.
    if (saved_limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > saved_limit.rlim_max) {
      limit.rlim_cur = saved_limit.rlim_max;
    }
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return failed;
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(),
                                    environment.data());
  // Restored before the result is looked at, so a failed spawn does not leave this process
  // limited.
  if (limited) ::setrlimit(RLIMIT_FSIZE, &saved_limit);
  if (spawned != 0) {
    ThrowIfOutOfResources(spawned, "cannot run " + request.argv.front());
    return failed;
  }
  // While this process held a write end, the pipe would never report its end.
  write_end.Close();
  // Only the reading end becomes non-blocking; the program's writes still block on a full pipe.
  if (read_end.get() >= 0) ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
  return Supervisor(pid, read_end.Release(), request).Run();
}

std::optional<std::filesystem::path> FindOnPath(std::string_view name, bool ignore_case,
                                                std::string_view search_path) {
  if (name.empty()) return std::nullopt;
  auto executable = [](const std::filesystem::path& path) {
    struct stat info;
    // Directories carry execute permission too, hence the test for a regular file. stat follows
    // symbolic links.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path path(name);
    if (executable(path)) return std::filesystem::absolute(path);
    return std::nullopt;
  }
  std::string_view rest = search_path;
  auto same_ignoring_case = [name](std::string_view other) {
    return EqualsIgnoreCase(other, name);
  };
  while (true) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // An empty entry means the current directory, as between the colons of "/bin::/usr/bin".
    std::filesystem::path directory = entry.empty() ? std::filesystem::path(".") : entry;
    std::filesystem::path exact = directory / name;
    if (executable(exact)) return std::filesystem::absolute(exact);
    // Within one directory the exact name wins, but a match ignoring case here comes before an
    // exact one in a later directory.
    if (ignore_case) {
      std::error_code error;
      std::filesystem::directory_iterator it(directory, error);
      if (error) ThrowIfOutOfResources(error.value(), "cannot look for " + std::string(name));
      for (const std::filesystem::directory_iterator end; !error && it != end;
           it.increment(error)) {
        std::string candidate = it->path().filename().string();
        if (same_ignoring_case(candidate) && executable(it->path())) {
          return std::filesystem::absolute(it->path());
        }
      }
    }
    // Tested after the search, so the last entry, which has no colon behind it, is searched too.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace quillar
