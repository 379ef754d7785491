#pragma once

namespace quillar {

/// Ends the process with `status` once the run's own teardown is done: standard output and
/// error are flushed, and what is left (memory, idle worker threads) goes back to the system
/// at once instead of being taken apart object by object. Under the sanitizers the process
/// ends normally, so that they still check it at its end.
[[noreturn]] void EndProcess(int status);

}  // namespace quillar
