#include <sys/stat.h>

#include "platform/host/host_platform.h"

namespace quillar {

namespace {

// The directory part of a DOS path, up to its last separator or drive colon; empty for a
// bare name.
std::string_view DirectoryPart(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

}  // namespace

std::vector<std::optional<FileIdentity>> HostPlatform::IdentifyAll(
    const std::vector<std::string>& names) {
  std::vector<std::optional<FileIdentity>> identities;
  identities.reserve(names.size());
  // Names of one directory follow one another (a group of archives of the scanned
  // directory): its host directory is resolved once, at the first of them, and each name is
  // then looked up in it alone, as resolving its whole path would at the same moment.
  std::optional<std::string> directory;
  std::optional<std::filesystem::path> host_directory;
  for (const std::string& name : names) {
    const std::string_view part = DirectoryPart(name);
    if (part.empty() || name.size() == part.size()) {
      identities.push_back(Identify(name));
      continue;
    }
    if (!directory || *directory != part) {
      directory = std::string(part);
      host_directory.reset();
      if (std::optional<DosFileSystem::Parent> parent = fs_.ResolveParent(name, cwd_)) {
        host_directory = parent->host_directory;
      }
    }
    if (!host_directory) {
      identities.push_back(std::nullopt);
      continue;
    }
    struct stat st {};
    identities.push_back(IdentityFound(
        fs_.ResolveText(std::string_view(name).substr(part.size()), *host_directory, st), st));
  }
  return identities;
}

}  // namespace quillar
