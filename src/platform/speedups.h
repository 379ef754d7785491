#pragma once

namespace quillar {

/// Whether the run takes its shortcuts: caches of directories, archives and the index, work
/// files held in memory, records flushed in groups. Without them every step asks the system
/// each time; the console, the files and the command lines are the same either way.
struct Speedups {
  bool enabled = true;
  /// FILE.LST goes to the disk once per group of records, and only then the group's names to
  /// FILE.IDX. Only while no outside command interpreter runs the command lines: one could
  /// look at FILE.IDX between two archives.
  bool group_index_records = false;  // off unless the main turns it on
  /// ZIP archives tested ahead on the other cores; only for a whole run (the main turns it
  /// on), not for one command.
  bool look_ahead = false;
};

/// QUILLAR_PLAIN set to anything but "" or "0" turns every shortcut off; COMSPEC set turns
/// off the grouping of records. Read by the mains.
Speedups SpeedupsFromEnvironment();

/// The shortcuts of this process: set once by the main, before the run starts.
void SetSpeedups(Speedups speedups);
const Speedups& CurrentSpeedups();

}  // namespace quillar
