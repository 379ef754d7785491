#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/output_sink.h"

namespace quillar {

/// A private directory for work in progress, made inside a host directory and removed with
/// all it holds when the object goes.
class StagingDirectory {
 public:
  /// Throws Failure when the directory cannot be made.
  explicit StagingDirectory(const std::filesystem::path& parent);
  ~StagingDirectory();
  StagingDirectory(const StagingDirectory&) = delete;
  StagingDirectory& operator=(const StagingDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The file was renamed into place: nothing is left to remove.
  void Placed() { placed_ = true; }

 private:
  std::filesystem::path path_;
  bool placed_ = false;
};

/// A finished member waiting to be renamed into place: a hidden file of its own (mode 0600,
/// created exclusively) in the target directory, removed when the object goes unless it was
/// placed.
class StagedFile {
 public:
  /// Writes the bytes. Throws Failure when the file cannot be created or written.
  StagedFile(const std::filesystem::path& directory, std::string_view bytes);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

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

}  // namespace quillar
