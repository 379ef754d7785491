#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quillar {

/// What kind of failure a `Failure` is. Most are ordinary: the error stage decides where the
/// run goes on. Two end the run instead, since every later archive would meet them too.
enum class FailureKind {
  kOrdinary,
  kExhausted,    ///< no space left, quota, file size limit or a failing device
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

/// True for the errors of a write that no retry or other archive can get past: the space
/// or the quota is used up, the file size limit is reached, or the device fails.
inline bool ExhaustsResources(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

/// The host's text for an error, starting in lower case ("no space left on device").
inline std::string DescribeError(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

/// The kind of a failure caused by the host error `error`.
inline FailureKind KindOfError(int error) {
  return ExhaustsResources(error) ? FailureKind::kExhausted : FailureKind::kOrdinary;
}

}  // namespace quillar
