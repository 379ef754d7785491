#pragma once

#include <memory>

#include "run/index_cache.h"
#include "run/run_state.h"

namespace quillar {

/// The run's copy of FILE.IDX, read for the names of the captured listing alone when
/// `expect_names`; whoever makes it hands it the run's shortcuts
/// (`DuplicateIndexCache::UseShortcuts`). A run state without one gets a copy without either
/// at its first use.
std::shared_ptr<DuplicateIndexCache> MakeIndexCache(bool expect_names);

/// With DUPCHECK "Y": stage 6, the message, FILE.IDX probed on channel 4.
Step PrepareIndex(RunState& state);
/// A new FILE.IDX holding the seed line; then the FILE.LST step.
Step SeedIndex(RunState& state);
/// Looks the entry up in FILE.IDX, deletes a duplicate, decides whether it is handled.
Step CheckDuplicate(RunState& state);
/// Appends the entry's Name to FILE.IDX when DUPCHECK is "Y" and RecordInIndex is 1.
Step AppendToIndex(RunState& state);

/// Writes out the names waiting in FILE.IDX's group (after FILE.LST reached the disk); a
/// failure is reported and the run goes on. Before the run ends, however it ends.
void WriteIndexGroup(RunState& state);

}  // namespace quillar
