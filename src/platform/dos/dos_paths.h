#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Host path helpers shared by the DOS view's files.
namespace quillar::dos_paths {

/// A DOS path separator: a backslash or a slash.
bool IsSeparator(char c);
/// True for a DOS path without a directory or drive part: no separator and no colon. A
/// plain loop, since find_first_of asks memchr once for every character it looks for.
inline bool IsBareName(std::string_view path) {
  for (const char c : path) {
    if (c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}
/// True for an absolute path that is already lexically normal and has no trailing separator.
bool IsClean(const std::string& text);
/// An absolute, lexically normal path without a trailing separator.
std::filesystem::path Clean(const std::filesystem::path& path);
/// True for a directory, also through a symbolic link.
bool IsDirectory(const std::filesystem::path& path);
/// Adds `name` to a host directory given as text, one slash between them: the lookups build
/// their paths as text, since a path object would be taken apart for each.
inline void AppendName(std::string& directory, std::string_view name) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  directory += name;
}

}  // namespace quillar::dos_paths
