#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillar {

/// What the process environment says, read once by a main and handed down: nothing below
/// the mains reads the environment itself.
struct Settings {
  /// QUILLAR_DRIVE_X: the host directory of each drive letter named (C: is "/" otherwise).
  std::map<char, std::filesystem::path> drives;
  /// QUILLAR_COMMAND_TIMEOUT: seconds a host program may run (default 600).
  int command_timeout_seconds = 600;
  /// QUILLAR_DIZ_LIMIT: the most bytes an archiver extracts of one member (default 1 MiB).
  std::uint64_t member_limit = 1 << 20;
  /// COMSPEC: the interpreter to run command lines with; empty: the one in process.
  std::string comspec;
  /// PATH, where host programs are looked for (a default when unset).
  std::string search_path = "/usr/local/bin:/usr/bin:/bin";
  /// TZ was set: the time zone needs no settling.
  bool time_zone_set = false;
  /// FORCE_COLOR set to anything but "0": colour also without a terminal.
  bool force_colour = false;
  /// NO_COLOR set: no colour at all.
  bool no_colour = false;
  /// QUILLAR_PLAIN set to anything but "" or "0": every speed-up off.
  bool plain = false;
  /// QUILLAR_FORMATS: the further archive extensions to test and describe ("LZH,RAR"), in
  /// capitals, without dots, in the order named; empty when unset or empty.
  std::vector<std::string> formats;
  /// The whole environment as inherited, "NAME=value" each: the interpreter's variables and
  /// the environment of the host programs it starts.
  std::vector<std::string> environment;
};

/// The settings an environment block ("NAME=value" entries, null-terminated, as `environ`)
/// gives. A value that is not a valid number leaves its default.
Settings ReadSettings(const char* const* environment);

}  // namespace quillar
