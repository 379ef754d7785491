#pragma once

namespace quillar {

/// Makes SIGINT, SIGTERM and SIGHUP set a flag instead of ending the program at once, so
/// that the run stops at a point where no record is half written. Call once, at the start.
void InstallStopSignals();

/// The stop signal that arrived, or 0 while none did.
int PendingStopSignal();

/// A descriptor that becomes readable when a stop signal arrives (-1 before
/// `InstallStopSignals`): a wait on a child includes it, so that it ends at once.
int StopSignalDescriptor();

}  // namespace quillar
