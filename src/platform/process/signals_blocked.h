#pragma once

#include <pthread.h>
#include <signal.h>

namespace quillar {

/// Blocks every signal on the calling thread for its scope. A thread started meanwhile
/// inherits the mask and so takes no stop signal: those reach the main thread, which ends
/// the run between two steps.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

}  // namespace quillar
