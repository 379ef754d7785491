#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archivers/archiver_tools.h"

namespace quillar {

/// Tests a ZIP archive at a host path: libzip reads every member it can decode, our decoder
/// the Reduce members, Info-ZIP unzip (one run) the Shrink, Implode, Deflate64 members; an
/// archive libzip cannot open is left to unzip as a whole. Encrypted members and methods
/// nothing here reads make the archive kUntested, never kDamaged.
/// `status`, when given with a nonzero `st_mode`, is the archive's status just taken.
TestReport TestZip(const std::filesystem::path& archive, const ArchiverTools& tools,
                   const struct ::stat* status = nullptr);

class ZipArchive;

/// The part of the test made in process: every member libzip or our decoder reads.
struct InProcessTest {
  TestReport report;
  bool decided = false;                ///< `report` is the verdict: no member is left for unzip
  bool out_of_time = false;            ///< decided by the time limit
  std::vector<std::string> for_unzip;  ///< the members only unzip can test
};
InProcessTest TestZipInProcess(ZipArchive& zip, const ArchiverTools& tools);

}  // namespace quillar
