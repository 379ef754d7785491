/*
 * Looks for pattern characters in an archive's absolute path and, on finding one, fills a fresh
 * temp directory with symbolic links named ARCHIVE plus the original extension. The constructor
 * does this work, and path() keeps the real path if the directory or the main link cannot be made.
 * A non-empty directory_ tells the destructor that there is something to remove.
 */
#include "platform/archivers/archive_alias.h"

#include <stdlib.h>

#include <cctype>
#include <string>
#include <system_error>

namespace quillar {
namespace {

bool HasPatternCharacter(const std::string& text) {
  return text.find_first_of("*?[]\\") != std::string::npos;
}

// ".A01" to ".A99" in either case: the further volumes of a multi-volume ARJ archive.
bool IsVolumeExtension(const std::string& extension) {
  return extension.size() == 4 && extension[0] == '.' &&
         (extension[1] == 'A' || extension[1] == 'a') &&
         std::isdigit(static_cast<unsigned char>(extension[2])) &&
         std::isdigit(static_cast<unsigned char>(extension[3]));
}

}  // namespace

ArchiveAlias::ArchiveAlias(const std::filesystem::path& archive)
    : path_(std::filesystem::absolute(archive)) {
  if (!HasPatternCharacter(path_.string())) return;
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "quillar-XXXXXX").string();
  // A temp path that itself holds a pattern character is turned down before mkdtemp creates
  // anything.
  if (error || HasPatternCharacter(pattern) || ::mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  std::string extension = path_.extension().string();
  std::filesystem::path link = directory_ / ("ARCHIVE" + extension);
  std::filesystem::create_symlink(path_, link, error);
  if (error) return;
  // Volumes sit beside the first one under the same stem.
  std::string stem = path_.stem().string();
  for (const auto& entry : std::filesystem::directory_iterator(path_.parent_path(), error)) {
    std::filesystem::path sibling = entry.path();
    if (sibling.stem().string() == stem && IsVolumeExtension(sibling.extension().string())) {
      // An archive that is itself a ".A01" finds its link already made; that error is dropped.
      std::error_code ignored;
      std::filesystem::create_symlink(
          sibling, directory_ / ("ARCHIVE" + sibling.extension().string()), ignored);
    }
  }
  // Set last, since the loop needs the real path's directory and stem.
  path_ = link;
}

ArchiveAlias::~ArchiveAlias() {
  if (directory_.empty()) return;
  std::error_code ignored;
  // Removes the links, not the archives they point to.
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace quillar
