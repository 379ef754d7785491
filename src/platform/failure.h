#pragma once

#include <stdexcept>
#include <string>

namespace quillar {

/// What failed, where the driver needs to tell: a command line that could not be run at all
/// (too long, or no interpreter) is named on standard error even where the run goes on
/// silently.
enum class FailureKind { kOperation, kCommandNotRun };

/// The one failure of the program: an operation that could not be done. Every
/// platform operation and every step throws it; the driver catches it and lets
/// the error stage decide where the run goes on. `what()` names the operation
/// and the file or command line, in plain words, for a report on standard error.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& what, FailureKind kind = FailureKind::kOperation)
      : std::runtime_error(what), kind_(kind) {}

  FailureKind kind() const { return kind_; }

 private:
  FailureKind kind_;
};

}  // namespace quillar
