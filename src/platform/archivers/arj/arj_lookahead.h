#pragma once

#include "platform/archivers/archive_lookahead.h"

namespace quillar {

/// ARJ archives as the look-ahead tests them: read at once into memory (ReadArjAtOnce) and
/// tested by our own reader when arj is there and the reader knows everything in them; the
/// bytes read go on to the extraction (KeepArjImage).
extern const LookaheadKind kArjAhead;

}  // namespace quillar
