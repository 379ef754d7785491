#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces/line_batch_filter.h"

namespace quillar {

/// How a file of plain lines is shared out: in pieces of `piece_bytes`, each taken by the
/// next of at most `threads` threads (the calling thread among them) to be free; a piece is
/// read with `ahead_bytes` more for the end of its last line, and more while that is not
/// enough.
struct PlainLineSplit {
  unsigned threads = 8;
  std::size_t piece_bytes = 32 * 1024;
  std::size_t ahead_bytes = 256;
};

/// The lines of the first `size` bytes of a host file (`fd`, read with pread only) that
/// `keep` selects, in file order, read in pieces on several threads at once. `keep` is offered
/// the lines in batches on those threads: it must only read what nobody changes meanwhile.
/// A helper thread may end a little after the call returns, touching neither `fd` nor `keep`
/// then.
///
/// Only plain lines are taken so: every line ends in CR LF and holds no NUL, Ctrl-Z, CR or
/// LF. A DOS text reader finds exactly these lines in such bytes. Nothing is returned when
/// the bytes are anything else (the caller reads them by the full line rules then), or when
/// fewer than `size` bytes can be read.
std::optional<std::vector<std::string>> SelectPlainLines(int fd, std::uint64_t size,
                                                         const LineBatchFilter& keep,
                                                         const PlainLineSplit& split = {});

}  // namespace quillar
