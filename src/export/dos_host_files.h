#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "export/exporter.h"
#include "platform/dos/dos_fs.h"

namespace quillar {

/// The files of a scanned directory found through the DOS view, as the run found them.
class DosHostFiles : public HostFiles {
 public:
  /// `directory` as the run was given it (a DOS path, relative to `cwd`).
  DosHostFiles(const DosFileSystem& fs, std::filesystem::path cwd, std::string directory);

  /// True when the directory itself is there.
  bool DirectoryExists() const;
  std::optional<HostFile> Find(std::string_view dos_name) override;
  std::string Directory() const override { return directory_; }

 private:
  const DosFileSystem& fs_;
  std::filesystem::path cwd_;
  std::string directory_;
};

}  // namespace quillar
