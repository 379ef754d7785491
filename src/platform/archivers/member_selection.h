#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces/output_sink.h"

namespace quillar {

/// Which members an extraction of named members takes, the same for every archiver: those at
/// the top level whose DOS name matches a pattern, and of each DOS name only the first (an
/// archive holding one name thousands of times would otherwise be decoded thousands of times),
/// and only when it is a regular file.
class MemberSelection {
 public:
  explicit MemberSelection(const std::vector<std::string>& patterns) : patterns_(patterns) {}

  /// The DOS name to extract the member under, or nothing when it is not taken; a member that
  /// matches but is taken already, or is no regular file, is named on `out` with the reason.
  std::optional<std::string> Take(std::string_view member_name, bool is_directory, bool is_regular,
                                  OutputSink& out);
  /// True once a member matched a pattern, taken or not.
  bool matched() const { return matched_; }

 private:
  const std::vector<std::string>& patterns_;
  std::set<std::string> taken_;
  bool matched_ = false;
};

}  // namespace quillar
