#pragma once

namespace quillar {

/// Whether the run takes its shortcuts: caches of directories, archives and the index, work
/// files held in memory, records flushed in groups. Without them every step asks the system
/// each time; the console, the files and the command lines are the same either way.
struct Speedups {
  bool enabled = true;
};

/// QUILLAR_PLAIN set to anything but "" or "0" turns every shortcut off. Read by the mains.
Speedups SpeedupsFromEnvironment();

/// The shortcuts of this process: set once by the main, before the run starts.
void SetSpeedups(Speedups speedups);
const Speedups& CurrentSpeedups();

}  // namespace quillar
