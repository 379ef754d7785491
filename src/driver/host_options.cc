/*
 * Answers the help and version options before a run is set up. The argument words are compared
 * with the few known options; a match prints its text and yields status 0, and anything else
 * yields nullopt, which tells the caller to start the run.
 */
#include "driver/host_options.h"

#ifndef QUILLAR_VERSION
// Used when the build defines no QUILLAR_VERSION. A definition from the build must be a string
// literal too, since QuillarVersion returns it as const char*.
#define QUILLAR_VERSION "unknown"
#endif

namespace quillar {

namespace {

constexpr const char* kUsage =
    R"(Usage: quillar DIRECTORY
       quillar --help | -h | /?
       quillar --version

Keeps FILE.LST, a description listing of the ZIP and ARJ archives in DIRECTORY: tests each
archive, reads its FILE_ID.DIZ into FILE.LST, moves failed archives and archives without
description aside, and with DUPCHECK Y deletes the archives that FILE.IDX names from
earlier runs.

DIRECTORY is a DOS path ('e:\uploads', quoted for the shell) or a host path (/srv/uploads).
QUIL.CFG (nine lines, CR LF line ends) is read from the current directory; FILE.LST,
FILE.IDX and the working files are written there.

Environment:
  QUILLAR_DRIVE_X          host directory of drive X: (C: is / unless set)
  QUILLAR_COMMAND_TIMEOUT  seconds an outside program may run (default 600)
  QUILLAR_DIZ_LIMIT        largest FILE_ID.DIZ extracted, in bytes (default 1048576)
  COMSPEC                  a command interpreter to run the command lines with
  FORCE_COLOR, NO_COLOR    colour on a pipe, or no colour at all

Exit status: 0 when the run went through the listing (also for the usage text);
1 after a fatal message, or when a failure was reported on standard error.

The manual, with QUIL.CFG line by line: man quillar
)";

}  // namespace

const char* QuillarVersion() { return QUILLAR_VERSION; }

std::optional<int> RunHostOption(const std::vector<std::string>& args, std::ostream& out) {
  // Also keeps front() off an empty vector. With two words, as in "--help x", the option is not
  // recognised and both go to the run.
  if (args.size() != 1) return std::nullopt;
  const std::string& word = args.front();
  if (word == "--help" || word == "-h" || word == "/?") {
    out << kUsage;
    return 0;
  }
  if (word == "--version") {
    out << "quillar " << QuillarVersion() << "\n";
    return 0;
  }
  return std::nullopt;
}

}  // namespace quillar
