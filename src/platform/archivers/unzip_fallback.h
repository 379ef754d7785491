#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillar {

/// What a run of Info-ZIP unzip gave.
struct UnzipOutcome {
  bool started = false;
  bool timed_out = false;
  bool too_large = false;  ///< extraction: more output than the limit (the run was stopped)
  int status = 1;          ///< unzip's exit status
  std::string data;        ///< extraction: the member's bytes
};

/// unzip's exit statuses that mean the archive is readable: 0, and 1 (a warning such as
/// junk before the archive).
bool UnzipSaysSound(int status);

/// unzip's exit statuses that mean it could not test what it was asked to: an unsupported
/// method or encryption (81), a missing password (82), no member of that name (11).
bool UnzipSaysUntestable(int status);

/// Runs "unzip -tqq" on the archive, on the named members only (none: every member).
/// No terminal, standard input from the null device, the time limit in seconds.
UnzipOutcome UnzipTest(const std::filesystem::path& unzip, const std::filesystem::path& archive,
                       const std::vector<std::string>& members, int timeout_seconds);

/// A member as unzip's listing shows it.
struct UnzipMember {
  std::string name;
  bool is_regular = true;  ///< false for a link, a directory, a device
  std::uint64_t size = 0;
};

/// The members of an archive by "unzip -Z" (for archives libzip refuses); nothing when unzip
/// could not list it.
std::optional<std::vector<UnzipMember>> UnzipList(const std::filesystem::path& unzip,
                                                  const std::filesystem::path& archive,
                                                  int timeout_seconds);

/// Runs "unzip -p" on one member and keeps its bytes, stopping beyond `limit` bytes.
UnzipOutcome UnzipExtract(const std::filesystem::path& unzip, const std::filesystem::path& archive,
                          const std::string& member, std::uint64_t limit, int timeout_seconds);

}  // namespace quillar
