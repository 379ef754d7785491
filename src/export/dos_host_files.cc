#include "export/dos_host_files.h"

#include <utility>

namespace quillar {

DosHostFiles::DosHostFiles(const DosFileSystem& fs, std::filesystem::path cwd,
                           std::string directory)
    : fs_(fs), cwd_(std::move(cwd)), directory_(std::move(directory)) {}

bool DosHostFiles::DirectoryExists() const {
  const std::optional<DosFileSystem::Parent> parent = fs_.ResolveParent(directory_, cwd_);
  if (!parent) return false;
  // A drive's root or a path ending in a separator: the directory is the parent itself.
  if (parent->name.empty()) return true;
  const std::optional<DosDirEntry> entry = fs_.Find(parent->host_directory, parent->name);
  return entry && entry->is_directory;
}

std::optional<HostFile> DosHostFiles::Find(std::string_view dos_name) {
  // The same path the run acted on: the directory, one backslash, the name.
  const std::optional<std::filesystem::path> found =
      fs_.Resolve(directory_ + "\\" + std::string(dos_name), cwd_);
  if (!found) return std::nullopt;
  HostFile file;
  file.host_name = found->filename().string();
  file.link = found->lexically_relative(cwd_).generic_string();
  return file;
}

}  // namespace quillar
