/*
 * Drops the last extraction's `described` between commands; the other caches stay.
 */
#include "platform/archivers/archive_caches.h"

#include "platform/interfaces/command_context.h"

namespace quillar {

// Null means no caches are kept: nothing to do.
void BeforeEachCommand(ArchiveCaches* caches) {
  if (caches != nullptr) caches->described.reset();
}

}  // namespace quillar
