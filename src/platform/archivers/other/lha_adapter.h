#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archivers/archiver_tools.h"
#include "platform/archivers/extraction_target.h"
#include "platform/archivers/other/lha_reader.h"

namespace quillar {

/// Tests an LZH archive (.LZH, .LHA, .LZS) in process: every regular member is decoded and
/// its CRC-16 checked, and the list of headers must end where the last member ends (at the
/// end-of-archive byte or the file's end). kDamaged for a bad CRC, a member cut short, a
/// header that is no header and a file with no header at all; kUntested, with a warning,
/// when a method is unknown here or the time limit passed. Throws Failure when the file
/// cannot be opened.
TestReport TestLha(const std::filesystem::path& archive, const ArchiverTools& tools);

/// The same test over bytes in memory.
TestReport TestLhaBytes(std::string_view bytes, const ArchiverTools& tools);

/// Extracts the top-level regular members whose DOS names match a pattern, each at most
/// tools.member_limit bytes and with a matching CRC-16, through the shared placing rules.
/// Statuses as ExtractZip: kExtractDone, kExtractNoMatch, kExtractFailed. Throws Failure
/// when the file cannot be opened.
ExtractReport ExtractLha(const std::filesystem::path& archive,
                         const std::vector<std::string>& patterns, const ExtractTarget& target,
                         const ArchiverTools& tools, OutputSink& out);

}  // namespace quillar
