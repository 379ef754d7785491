#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillar {

// DIR's switches, parsed into the options the listing is made with.

enum class DirSortKey { kName, kExtension, kSize, kDate, kDirectoriesFirst };

struct DirSort {
  DirSortKey key = DirSortKey::kName;
  bool reverse = false;
};

/// One attribute test of /A: nothing means either way.
struct DirAttributeFilter {
  std::optional<bool> directory, read_only, hidden, system, archive;
  bool all = false;  ///< "/A" alone: everything, hidden and system entries too
};

struct DirOptions {
  bool bare = false;           ///< /B
  bool wide = false;           ///< /W
  bool recurse = false;        ///< /S
  bool lower = false;          ///< /L
  bool host_names = false;     ///< /H, ours: each entry's host name after its DOS line
  std::vector<DirSort> order;  ///< /O; empty: the order the directory gives (name order)
  DirAttributeFilter attributes;
};

struct DirArguments {
  DirOptions options;
  std::vector<std::string> paths;
  std::string invalid_switch;  ///< the first switch DIR does not know, as given ("/X")
};

/// DIR's arguments: switches begin with "/" and may follow one another ("/ON/B"); a bare "/"
/// is ignored; /P is taken and never waits; /C (compression ratio) is taken and ignored; /H,
/// which DOS's DIR does not have, shows host names.
DirArguments ParseDirArguments(const std::vector<std::string>& args);

}  // namespace quillar
