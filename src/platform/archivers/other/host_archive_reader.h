#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archivers/archiver_tools.h"
#include "platform/archivers/extraction_target.h"

namespace quillar {

/// The archive formats read by host programs: RAR (1.5 to 5), ARC and PAK, ZOO.
enum class HostFormat { kRar, kArc, kZoo };

/// Tests an archive with "lsar -t" (unar's tester); an ARC or PAK archive goes to nomarch
/// when lsar is missing, crashes or runs out of time. The program sees the archive alone
/// under a private name (with the old-style volumes .R00 ... of a RAR archive beside it),
/// never its neighbours. A checksum or unpacking failure, a file lsar cannot recognise and
/// one of another format are kDamaged; an unknown method, encryption, a crash or the time
/// limit are kUntested with a warning; kToolMissing when no reader is installed.
TestReport TestWithHostReader(HostFormat format, const std::filesystem::path& archive,
                              const ArchiverTools& tools);

/// Extracts the top-level regular members whose DOS names match a pattern: listed by
/// "lsar -ja", each tested alone by "lsar -t", its bytes from "unar -o -", stopped beyond
/// tools.member_limit; placed through the shared rules. Statuses as ExtractZip;
/// report.tool_missing when lsar or unar is not installed.
ExtractReport ExtractWithHostReader(HostFormat format, const std::filesystem::path& archive,
                                    const std::vector<std::string>& patterns,
                                    const ExtractTarget& target, const ArchiverTools& tools,
                                    OutputSink& out);

}  // namespace quillar
