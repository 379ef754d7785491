#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archivers/archiver_tools.h"
#include "platform/archivers/staging.h"
#include "platform/output_sink.h"

namespace quillar {

/// Where extracted members go and how an existing file is treated.
struct ExtractTarget {
  std::filesystem::path directory;  ///< host directory the members are written into
  /// The host path for a DOS name in `directory`; empty: `directory` / name.
  std::function<std::filesystem::path(std::string_view dos_name)> path_for;
  OverwriteRule overwrite;
};

/// How an extraction ended.
struct ExtractReport {
  int status = 0;   ///< 0: every matching member was handled; 11: nothing matched; 1: errors
  int written = 0;  ///< files placed into the directory
  bool tool_missing = false;  ///< a member needed unzip and it is not installed
};

/// Extracts the top-level regular members of a ZIP archive whose DOS names match a pattern
/// into the target directory: decoded in process where possible, else by unzip; at most
/// `tools.member_limit` bytes each; staged in a private directory and renamed into place.
/// Messages go to `out`. Throws Failure only when the work directory or a file cannot be
/// written.
/// `status`, when given with a nonzero `st_mode`, is the archive's status just taken.
ExtractReport ExtractZip(const std::filesystem::path& archive,
                         const std::vector<std::string>& patterns, const ExtractTarget& target,
                         const ArchiverTools& tools, OutputSink& out,
                         const struct ::stat* status = nullptr);

/// Places finished members: shared by the ZIP and the ARJ extraction.
class MemberPlacer {
 public:
  MemberPlacer(const ExtractTarget& target, OutputSink& out) : target_(target), out_(out) {}
  /// Writes `bytes` as the DOS name into the target directory; true when it was written.
  bool Place(std::string_view dos_name, std::string_view bytes);
  /// Moves an already finished file (on the same file system) into place.
  bool PlaceStaged(std::string_view dos_name, const std::filesystem::path& staged);

 private:
  // Renames a finished ordinary file into place, asking about an existing one.
  bool Deliver(std::string_view dos_name, const std::filesystem::path& staged);
  // A work file goes into memory when the disk has none of its name (nothing: not taken).
  std::optional<bool> PlaceHeld(std::string_view dos_name, std::string_view bytes);

  const ExtractTarget& target_;
  OutputSink& out_;
};

}  // namespace quillar
