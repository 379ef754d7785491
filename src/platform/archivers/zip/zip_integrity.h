#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/archivers/archiver_tools.h"

namespace quillar {

/// Tests a ZIP archive at a host path: libzip reads every member it can decode, our decoder
/// the Reduce members, Info-ZIP unzip (one run) the Shrink, Implode, Deflate64 members; an
/// archive libzip cannot open is left to unzip as a whole. Encrypted members and methods
/// nothing here reads make the archive kUntested, never kDamaged.
/// `status`, when given with a nonzero `st_mode`, is the archive's status just taken.
/// `lookahead`, when given, may hold the verdict made ahead for the archive.
class ArchiveLookahead;
TestReport TestZip(const std::filesystem::path& archive, const ArchiverTools& tools,
                   const struct ::stat* status = nullptr, ArchiveLookahead* lookahead = nullptr);

class ZipArchive;

/// The verdict on a file libzip could not open, when one is made without unzip: without an
/// end record there is nothing unzip could read either (a cut upload, or no ZIP archive at
/// all). Nothing when unzip has the last word.
std::optional<TestReport> VerdictWithoutUnzip(const std::string& libzip_reason,
                                              bool has_end_record);

/// The part of the test made in process: every member libzip or our decoder reads.
struct InProcessTest {
  TestReport report;
  bool decided = false;                ///< `report` is the verdict: no member is left for unzip
  bool out_of_time = false;            ///< decided by the time limit
  std::vector<std::string> for_unzip;  ///< the members only unzip can test
};
InProcessTest TestZipInProcess(ZipArchive& zip, const ArchiverTools& tools);

}  // namespace quillar
