#pragma once

#include <stdexcept>
#include <string>

namespace quillar {

/// The one failure of the program: an operation that could not be done. Every
/// platform operation and every step throws it; the driver catches it and lets
/// the error stage decide where the run goes on. `what()` names the operation
/// and the file or command line, in plain words, for a report on standard error.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace quillar
