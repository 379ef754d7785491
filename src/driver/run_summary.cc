/*
 * Works out how each archive line ended by watching the steps go by. Entering runs before a step
 * and Performed after it; both only note a pending outcome, which a later step may replace.
 * CloseLine turns that outcome into a count once the next line is parsed or the closing text is
 * asked for.
 */
#include "driver/run_summary.h"

#include <cstdio>

namespace quillar {

void RunSummary::Entering(Step step, const RunState& state) {
  switch (step) {
    case Step::ParseListingLine:
      // Parsing a new line means the one before it is over. On the first line the outcome is still
      // kNone and nothing is counted.
      CloseLine();
      break;
    case Step::RejectArchive:
      outcome_ = Outcome::kFailed;
      break;
    case Step::HandleMissingDescription:
      // Also entered after a record was written; only an archive without one counts here.
      if (state.Found == 0 && outcome_ != Outcome::kListed) outcome_ = Outcome::kNoDescription;
      break;
    default:
      break;
  }
}

void RunSummary::Performed(Step step, Step next, const RunState& state) {
  if (step == Step::ParseListingLine && next != Step::FinishArchive) ++entries_;
  if (step == Step::CheckDuplicate && state.DuplicateFound == 1) outcome_ = Outcome::kDuplicate;
  // Replaces a kNoDescription noted earlier for the same line; the test in Entering keeps it from
  // being replaced in turn.
  if (step == Step::WriteListingRecord) outcome_ = Outcome::kListed;
}

void RunSummary::CloseLine() {
  switch (outcome_) {
    case Outcome::kListed:
      ++listed_;
      break;
    case Outcome::kFailed:
      ++failed_;
      break;
    case Outcome::kNoDescription:
      ++without_description_;
      break;
    case Outcome::kDuplicate:
      ++duplicates_;
      break;
    // Such a line raises entries_ alone, so the four outcome counts may add up to less than the
    // entries.
    case Outcome::kNone:
      break;
  }
  // The reset keeps a second call, as from Line, from counting the same archive twice.
  outcome_ = Outcome::kNone;
}

namespace {

std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string RunSummary::Line(int failures, int warnings, double seconds) {
  CloseLine();
  char time[32];
  // One decimal, rounded: 0.06 gives "0.1 s".
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  return Count(entries_, "entry", "entries") + ": " + std::to_string(listed_) + " listed, " +
         std::to_string(failed_) + " failed the test, " + std::to_string(without_description_) +
         " without description, " + Count(duplicates_, "duplicate", "duplicates") + " removed, " +
         Count(failures, "failure", "failures") + ", " + Count(warnings, "warning", "warnings") +
         ", " + time;
}

}  // namespace quillar
