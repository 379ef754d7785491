#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/run_summary.h"
#include "platform/interfaces/archive_digests.h"
#include "platform/interfaces/disk_shortcuts.h"
#include "platform/interfaces/failure.h"
#include "platform/interfaces/own_file_reading.h"
#include "platform/interfaces/speedups.h"
#include "run/run_state.h"

namespace quillar {

/// What the run's own objects take from the host beyond the steps' DOS services, handed down
/// by the main; each absent one is done without. Each outlives the driver.
struct HostServices {
  DiskShortcuts* disk = nullptr;          ///< none: `PlainDiskShortcuts`
  ArchiveDigests* digests = nullptr;      ///< none: every archive known by its identity alone
  OwnFileReading* own_reading = nullptr;  ///< none: `PlainOwnFileReading`
};

/// The run from banner to exit as a step machine: each step returns the next; a failure of
/// a step goes to the recovery, which names the step the run goes on at.
class Driver {
 public:
  /// `speedups`: the run's shortcuts as the main decided them, handed to the run's copy of
  /// FILE.IDX and its listed identities with the host's means for them (`host`); the steps
  /// never see them. `formats`: the further archive extensions to test and describe
  /// (QUILLAR_FORMATS).
  explicit Driver(Platform& platform, const Speedups& speedups = {},
                  std::vector<std::string> formats = {}, HostServices host = {});

  /// Runs the program once. Returns the exit status: 0 for an ordinary end and the usage
  /// text, 1 after a fatal message or when a failure was reported and the run went on.
  int Run();

  const RunState& state() const { return state_; }

 private:
  Step Perform(Step step);
  Step Recover(Step failed, const Failure& failure);
  std::optional<Step> DecidedRecovery(Step failed, const Failure& failure);
  Step EndAfterCleanUp(const char* message);
  Step EndExhausted(Step failed, const Failure& failure);
  int EndOnSignal(int signal_number);
  void RemoveStaleLeftovers();
  /// Finishes what a stopped run left in the log; false, the run stopped, when it cannot.
  bool RolledForward();
  /// The run wrote every name it will: its log goes.
  void FinishIntentLog();
  void Fatal(const std::string& what);
  void NameUnrunCommand(const Failure& failure);
  /// The closing summary, for a run that reached the listing; returns `status`.
  int Summarised(std::chrono::steady_clock::time_point started, int status);

  PlainDiskShortcuts plain_shortcuts_;
  DiskShortcuts& shortcuts_;  ///< handed to the run's objects; outlives them
  ArchiveDigests* const digests_;
  const bool read_ahead_;  ///< the listed identities are read off the run's way
  RunState state_;
  std::set<Step> failed_on_line_;           ///< steps that failed for the current listing line
  std::set<std::string> reported_on_line_;  ///< failures already named for the current line
  RunSummary summary_;
  bool failed_run_ = false;        ///< exit status 1
  bool listing_reached_ = false;   ///< past the opening of the listing: no more fatal stages
  bool ending_exhausted_ = false;  ///< the run is ending because the space is exhausted
};

}  // namespace quillar
