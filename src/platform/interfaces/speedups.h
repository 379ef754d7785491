#pragma once

#include "platform/interfaces/settings.h"

namespace quillar {

/// Whether the run takes its shortcuts: caches of directories, archives and the index, work
/// files held in memory, records flushed in groups. Without them every step asks the system
/// each time; the console, the files and the command lines are the same either way.
struct Speedups {
  bool enabled = true;
  /// FILE.LST goes to the disk once per group of records, and only then the group's names to
  /// FILE.IDX. Only while no outside command interpreter runs the command lines: one could
  /// look at FILE.IDX between two archives.
  bool group_index_records = false;
  /// Archives tested ahead on the other cores, within what this process may use (see
  /// `LookaheadLimitsOfThisProcess`). Only for a whole run, never through an outside
  /// command interpreter (it runs its own archivers).
  bool look_ahead = false;
};

/// The shortcuts the settings allow: QUILLAR_PLAIN turns every one off; COMSPEC, or a low
/// limit on open files, turns off the grouping of records.
Speedups SpeedupsFor(const Settings& settings);

}  // namespace quillar
