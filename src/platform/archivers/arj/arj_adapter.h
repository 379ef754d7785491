#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archivers/archiver_tools.h"
#include "platform/archivers/extraction_target.h"

namespace quillar {

class ArchiveLookahead;

/// Tests an ARJ archive at a host path: by our own reader where it can (TestArjInProcess),
/// else by TestArjWithHost. Both give the same verdicts and reasons. kToolMissing without arj.
/// `status`, when given, is the file's status taken just before (see ArjImageFor); the
/// verdict made ahead for exactly that file is taken (ArchiveLookahead).
TestReport TestArj(const std::filesystem::path& archive, const ArchiverTools& tools,
                   const struct ::stat* status = nullptr, ArchiveLookahead* lookahead = nullptr);

/// Tests an ARJ archive at a host path with "arj t" across all its volumes (.A01 ...).
/// An archive whose only complaint is garbled (encrypted) members is kUntested, not kDamaged.
/// After a sound test, the stored member names are remembered for ExtractArj (ArjListingCache).
TestReport TestArjWithHost(const std::filesystem::path& archive, const ArchiverTools& tools);

/// The stored names of an ARJ archive's members as "arj v" lists them, in order.
/// Nothing when arj could not list the archive.
std::optional<std::vector<std::string>> ListArjMembers(const std::filesystem::path& archive,
                                                       const ArchiverTools& tools);

/// Extracts the top-level regular members whose DOS names match a pattern: by our own reader
/// where it can (ExtractArjInProcess), else by ExtractArjWithHost, with the same messages.
/// `status` as for TestArj: the bytes a test has read of the same unchanged file are used.
ExtractReport ExtractArj(const std::filesystem::path& archive,
                         const std::vector<std::string>& patterns, const ExtractTarget& target,
                         const ArchiverTools& tools, OutputSink& out,
                         const struct ::stat* status = nullptr);

/// Extracts the top-level regular members whose DOS names match a pattern, by "arj x" into a
/// private directory, naming each member exactly; every file at most tools.member_limit bytes.
/// The names come from a sound TestArj of the same unchanged archive, else from ListArjMembers.
/// Same rules and statuses as ExtractZip.
ExtractReport ExtractArjWithHost(const std::filesystem::path& archive,
                                 const std::vector<std::string>& patterns,
                                 const ExtractTarget& target, const ArchiverTools& tools,
                                 OutputSink& out);

}  // namespace quillar
