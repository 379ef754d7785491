#pragma once

#include "platform/settings.h"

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
  /// The most threads that test archives ahead on the other cores; none: nothing is tested
  /// ahead. Only for a whole run (the main allows them), not for one command.
  unsigned look_ahead_workers = 0;
};

/// The shortcuts the settings allow: QUILLAR_PLAIN turns every one off; COMSPEC, or a low
/// limit on open files, turns off the grouping of records. No look-ahead.
Speedups SpeedupsFor(const Settings& settings);

/// The most look-ahead workers that fit what this process may use: each holds descriptors
/// and memory of its own beside what the run itself needs, so a low limit on open files,
/// address space or data gives fewer of them, or none.
unsigned LookaheadWorkersWithinLimits();

}  // namespace quillar
