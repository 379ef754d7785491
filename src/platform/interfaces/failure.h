#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/dos/ascii.h"

namespace quillar {

/// What kind of failure a `Failure` is. Most are ordinary: the error stage decides where the
/// run goes on. Two end the run instead, since every later archive would meet them too.
enum class FailureKind {
  kOrdinary,
  /// No space left, quota, file size limit or a failing device; or the process ran out of
  /// descriptors, memory or threads for its own work: never a verdict on an archive.
  kExhausted,
  kInterrupted,  ///< a stop signal arrived while the operation waited
  /// An ordinary failure of a command line that could not be run at all (too long, or no
  /// interpreter): named on standard error even where the run goes on silently.
  kCommandNotRun,
};

/// The one failure of the program: an operation that could not be done. Every
/// platform operation and every step throws it; the driver catches it and lets
/// the error stage decide where the run goes on. `what()` names the operation
/// and the file or command line, in plain words, for a report on standard error.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& what, FailureKind kind = FailureKind::kOrdinary)
      : std::runtime_error(what), kind_(kind) {}
  FailureKind kind() const { return kind_; }

 private:
  FailureKind kind_;
};

/// True for the errors of a process that ran out of what the system lets it have for its own
/// work: descriptors (its own or the system's), memory, or processes and threads.
inline bool RunsOutOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN;
}

/// True for the errors that no retry or other archive can get past: the space or the quota
/// is used up, the file size limit is reached, the device fails, or the process ran out of
/// descriptors, memory or threads.
inline bool ExhaustsResources(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO ||
         RunsOutOfResources(error);
}

/// The host's text for an error, starting in lower case ("no space left on device").
inline std::string DescribeError(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = ToLowerAscii(text[0]);
  return text;
}

/// The kind of a failure caused by the host error `error`.
inline FailureKind KindOfError(int error) {
  return ExhaustsResources(error) ? FailureKind::kExhausted : FailureKind::kOrdinary;
}

/// The failure of a host call: "what: the host's text", of the kind the error gives.
inline Failure HostFailure(const std::string& what, int error) {
  return Failure(what + ": " + DescribeError(error), KindOfError(error));
}

/// Where a failed call would otherwise read as a verdict on the file (not there, not an
/// archive, no description): throws when the process ran out of descriptors, memory or
/// threads instead, so that the run ends rather than filing the file wrongly.
inline void ThrowIfOutOfResources(int error, const std::string& what) {
  if (RunsOutOfResources(error)) throw HostFailure(what, error);
}

/// The failure for memory the program's own work could not have.
inline Failure OutOfMemory(const std::string& what) { return HostFailure(what, ENOMEM); }

}  // namespace quillar
