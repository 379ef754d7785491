#pragma once

#include <filesystem>
#include <string>

// Host path helpers shared by the DOS view's files.
namespace quillar::dos_paths {

/// A DOS path separator: a backslash or a slash.
bool IsSeparator(char c);
/// True for an absolute path that is already lexically normal and has no trailing separator.
bool IsClean(const std::string& text);
/// An absolute, lexically normal path without a trailing separator.
std::filesystem::path Clean(const std::filesystem::path& path);
/// True for a directory, also through a symbolic link.
bool IsDirectory(const std::filesystem::path& path);

}  // namespace quillar::dos_paths
