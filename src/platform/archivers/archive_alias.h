#pragma once

#include <filesystem>

namespace quillar {

/// The archive path to hand to unzip or arj, which both take an archive name as a wildcard
/// pattern ("X[AB].ZIP" would open XA.ZIP): the archive's own absolute path when it holds no
/// wildcard character, else a symbolic link under a plain name in a private directory of
/// the system temp dir, with links for the volumes beside it (.A01 ...). The links go with
/// the object.
class ArchiveAlias {
 public:
  explicit ArchiveAlias(const std::filesystem::path& archive);
  ~ArchiveAlias();
  ArchiveAlias(const ArchiveAlias&) = delete;
  ArchiveAlias& operator=(const ArchiveAlias&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path directory_;  ///< empty when no link was needed
};

}  // namespace quillar
