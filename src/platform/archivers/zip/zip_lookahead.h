#pragma once

#include "platform/archivers/archive_lookahead.h"

namespace quillar {

/// ZIP archives as the look-ahead tests them: read at once into memory and tested in process
/// when no host program is needed; the archive read goes on to the extraction.
extern const LookaheadKind kZipAhead;

}  // namespace quillar
