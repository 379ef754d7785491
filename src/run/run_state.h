#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/interfaces/failure.h"
#include "platform/interfaces/platform.h"
#include "run/channels.h"
#include "run/colours.h"
#include "run/intent_log.h"
#include "run/listed_identities.h"
#include "run/stages.h"
#include "run/step.h"
#include "run/work_files.h"

namespace quillar {

/// The nine texts of QUIL.CFG, each exactly as read.
struct Config {
  std::string TESTARC;
  std::string NODESC;
  std::string BADDIR;
  std::string NODESCDIR;
  std::string DUPCHECK;
  std::string DIRSWITCH;
  std::string MAXDIZ;
  std::string COPYMODE;
  std::string COPYDIR;
};

/// The current archive, cut out of one listing line.
struct ArchiveEntry {
  std::string Name;       ///< name without blanks, ".", the three listed extension characters
  std::string Extension;  ///< columns 10-12 as listed
  std::string Size;       ///< separators removed, right-aligned, 8 characters for a full line
  std::string Date;       ///< columns 29-36 as listed
  std::string FullPath;   ///< ScanPath, "\", Name
};

/// How a listing line reached the loop tail: only a handled archive and a passed-over one
/// are copied in copy mode.
enum class FinishFrom { NotArchive, Duplicate, PassedOver, Handled };

class DuplicateIndexCache;

/// Everything a run holds: the configuration, the current entry, the flags and the table of
/// description lines. Steps read and change it; the platform is reached through it.
struct RunState {
  explicit RunState(Platform& p) : platform(p) {}

  Platform& platform;
  int ErrorStage = kStageUsage;
  std::string ScanPath;
  Config config;
  float MAXDIZ = 0;                           ///< line 7 as a number, not rounded
  std::vector<std::string> DescriptionLines;  ///< slots 0 to MAXDIZ rounded; slot 0 unused
  int DescriptionCount = 0;
  ArchiveEntry entry;
  int Found = 0;
  int RecordInIndex = 0;
  int DuplicateFound = 0;

  std::string listing_line;  ///< the line just read from the listing
  FinishFrom finish_from = FinishFrom::NotArchive;
  bool record_written = false;     ///< this line's record or placeholder is in FILE.LST
  std::uint64_t record_start = 0;  ///< length of FILE.LST before this line's record
  /// The file identity of this line's archive, taken with its record (DUPCHECK "Y").
  std::optional<FileIdentity> record_identity;
  IntentLog intent_log;               ///< what the run writes to FILE.LST and FILE.IDX, told ahead
  std::uint64_t intent_sequence = 0;  ///< this line's entry in the log; 0: none
  std::shared_ptr<DuplicateIndexCache> index_cache;     ///< FILE.IDX held in memory
  std::shared_ptr<ListedIdentities> listed_identities;  ///< the files behind FILE.IDX's names
  bool problem_reported = false;  ///< a failure was reported and the run went on: exit 1
  int problems_reported = 0;      ///< how many, for the closing summary
  int warnings_given = 0;         ///< warnings written, for the closing summary
  int config_lines_read = 0;      ///< lines of QUIL.CFG read so far, to name a missing one
  /// Whether ScanPath names the current directory; asked once, when a listing line first
  /// names one of the program's own files.
  std::optional<bool> scan_is_current_directory;
  /// The further archive extensions the run tests and describes (QUILLAR_FORMATS).
  std::vector<std::string> formats;
};

/// The run's listed identities. A run state made without them (a step's test) gets its own at
/// the first use, read through the platform's lines and telling no bytes.
inline ListedIdentities& Listed(RunState& state) {
  if (!state.listed_identities) {
    state.listed_identities = std::make_shared<ListedIdentities>(state.platform);
  }
  return *state.listed_identities;
}

/// Reports a failure the run goes on from: one line on standard error, and exit status 1.
inline void ReportProblem(RunState& state, std::string_view line) {
  state.problem_reported = true;
  ++state.problems_reported;
  state.platform.ReportProblem(line);
}

/// This line's entry of the log will not go into FILE.IDX. A log that cannot take the line
/// is left as it is: the next run checks the entry against the files and drops it.
inline void DropIntent(RunState& state) {
  if (state.intent_sequence == 0) return;
  try {
    state.intent_log.Drop(state.platform, state.intent_sequence);
  } catch (const Failure&) {
    // Reported, if at all, by the next write of the run's own files.
  }
  state.intent_sequence = 0;
}

}  // namespace quillar
