#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/interfaces/output_sink.h"
#include "platform/interfaces/platform.h"

namespace quillar {

class HeldFiles;

/// A work path in progress: a private directory made inside a host directory, or a finished
/// member in a hidden file of its own (mode 0600 while written, created exclusively, then
/// 0644). Removed, with all it holds, when the object goes, unless it was placed.
class StagedPath {
 public:
  /// A private directory inside `parent`. Throws Failure when it cannot be made.
  explicit StagedPath(const std::filesystem::path& parent);
  /// A file in `directory` holding `bytes`. Throws Failure when it cannot be created or
  /// written.
  StagedPath(const std::filesystem::path& directory, std::string_view bytes);
  ~StagedPath();
  StagedPath(const StagedPath&) = delete;
  StagedPath& operator=(const StagedPath&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The file was renamed into place: nothing is left to remove.
  void Placed() { placed_ = true; }

 private:
  std::filesystem::path path_;
  bool placed_ = false;
};

/// How the placing of one extracted file ended.
enum class Placement { kWritten, kKept, kRefused };

/// What placing a file may do with an existing target.
struct OverwriteRule {
  bool always = false;        ///< -o: overwrite without asking
  OutputSink* out = nullptr;  ///< where the question is asked
  InputSource* in = nullptr;  ///< where the answer comes from ("Y" or "y" overwrites)
};

/// Asks on the rule's output whether to overwrite an existing file; true for an answer that
/// starts with "Y" or "y".
bool AllowOverwrite(std::string_view shown_name, const OverwriteRule& rule);

/// Renames a finished file onto `target` (same file system). An existing regular target is
/// replaced only when the rule allows it; a target that is not a regular file is never
/// replaced (kRefused). `shown_name` is the name in the question and the messages.
Placement PlaceFile(const std::filesystem::path& staged, const std::filesystem::path& target,
                    std::string_view shown_name, const OverwriteRule& rule);

/// The exit statuses of an extraction, as the archivers give them.
inline constexpr int kExtractDone = 0;      ///< every matching member was handled
inline constexpr int kExtractFailed = 1;    ///< a member could not be had or written
inline constexpr int kExtractNoMatch = 11;  ///< no member matched the names asked for

/// Where extracted members go and how an existing file is treated.
struct ExtractTarget {
  std::filesystem::path directory;  ///< host directory the members are written into
  /// The host path for a DOS name in `directory`; empty: `directory` / name.
  std::function<std::filesystem::path(std::string_view dos_name)> path_for;
  OverwriteRule overwrite;
  /// The host path for a DOS name that surely names nothing yet in a directory that may be
  /// written into (one look instead of one for each spelling); nothing when that is not
  /// known at once, and `path_for` with the usual looks decides. Empty: never known.
  std::function<std::optional<std::filesystem::path>(std::string_view dos_name)> free_path_for =
      nullptr;
  /// The run's work files held in memory, where a work file extracted is held too; null:
  /// every member goes to the disk.
  HeldFiles* held_files = nullptr;
};

/// How an extraction ended.
struct ExtractReport {
  int status = kExtractDone;  ///< kExtractDone, kExtractNoMatch or kExtractFailed
  int written = 0;            ///< files placed into the directory
  bool tool_missing = false;  ///< a member needed unzip and it is not installed
  /// The identity of the archive as it was read for every member placed, where the members
  /// all came from bytes read in process under it; nothing otherwise (a host program read
  /// one, or the file was not read as a whole of known status).
  std::optional<FileIdentity> read_from;
};

/// Places finished members: shared by the ZIP and the ARJ extraction; the messages go to `out`.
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
