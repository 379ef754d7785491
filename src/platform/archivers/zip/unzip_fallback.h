#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/archivers/archiver_tools.h"

namespace quillar {

/// What a run of Info-ZIP unzip gave.
struct UnzipOutcome {
  bool started = false;
  bool timed_out = false;
  bool too_large = false;  ///< extraction: more output than the limit (the run was stopped)
  int status = 1;          ///< unzip's exit status
  int signal = 0;          ///< the signal that ended unzip (a crash); 0 when it exited
  std::string data;        ///< extraction: the member's bytes
};

/// True when unzip ran to its end and its exit status says the archive is readable: 0, and 1
/// (a warning such as junk before the archive). A crash or the time limit is never this.
bool UnzipSaysSound(const UnzipOutcome& outcome);

/// True when unzip could not judge what it was asked about: an unsupported method or
/// encryption (81), a missing password (82), no member of that name (11), or it crashed or
/// ran out of time.
bool UnzipSaysUntestable(const UnzipOutcome& outcome);

/// Runs "unzip -tqq" on the archive, on the named members only (none: every member).
/// No terminal, standard input from the null device, the time limit in seconds.
/// `tools.unzip` must be set.
UnzipOutcome UnzipTest(const ArchiverTools& tools, const std::filesystem::path& archive,
                       const std::vector<std::string>& members);

/// A member as unzip's listing shows it.
struct UnzipMember {
  std::string name;
  bool is_regular = true;  ///< false for a link, a directory, a device
  std::uint64_t size = 0;
};

/// The members of an archive by "unzip -Z" (for archives libzip refuses); nothing when unzip
/// could not list it.
std::optional<std::vector<UnzipMember>> UnzipList(const ArchiverTools& tools,
                                                  const std::filesystem::path& archive);

/// Runs "unzip -p" on one member and keeps its bytes, stopping beyond `limit` bytes.
UnzipOutcome UnzipExtract(const ArchiverTools& tools, const std::filesystem::path& archive,
                          const std::string& member, std::uint64_t limit);

}  // namespace quillar
