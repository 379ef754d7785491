#pragma once

#include <string>

#include "run/run_state.h"

namespace quillar {

/// The counts of a run for its closing line, taken from the steps the driver performs: each
/// archive line of the listing counts once, by how its line ended.
class RunSummary {
 public:
  /// Before the driver performs `step`.
  void Entering(Step step, const RunState& state);
  /// After `step` returned `next` without a failure.
  void Performed(Step step, Step next, const RunState& state);

  /// "6 entries: 3 listed, 2 failed the test, 1 without description, 0 duplicates removed,
  /// 0 failures, 1 warning, 0.1 s". Closes the last line's count first.
  std::string Line(int failures, int warnings, double seconds);

 private:
  enum class Outcome { kNone, kListed, kFailed, kNoDescription, kDuplicate };
  void CloseLine();

  Outcome outcome_ = Outcome::kNone;
  int entries_ = 0;
  int listed_ = 0;
  int failed_ = 0;
  int without_description_ = 0;
  int duplicates_ = 0;
};

}  // namespace quillar
