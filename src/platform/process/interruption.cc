#include "platform/process/interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace quillar {
namespace {

volatile sig_atomic_t pending_signal = 0;
int wake_read = -1;
int wake_write = -1;

extern "C" void OnStopSignal(int signal_number) {
  const int saved = errno;
  if (pending_signal == 0) pending_signal = signal_number;
  if (wake_write >= 0) {
    const char byte = 1;
    // A full pipe already wakes every reader.
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write, &byte, 1);
  }
  errno = saved;
}

}  // namespace

void InstallStopSignals() {
  int ends[2];
  if (wake_read < 0 && ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read = ends[0];
    wake_write = ends[1];
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on where the signal found them; the waits look at the flag.
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller ignores (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

int PendingStopSignal() { return pending_signal; }

int StopSignalDescriptor() { return wake_read; }

}  // namespace quillar
