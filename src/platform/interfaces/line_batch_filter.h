#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace quillar {

/// Which of some lines (at most 64) to keep: bit i of the answer for `lines[i]`; the bits
/// past the last line are not looked at. Lines are offered in batches because a call for each
/// costs more than the look-up it makes.
using LineBatchFilter = std::function<std::uint64_t(std::span<const std::string_view> lines)>;

}  // namespace quillar
