#include "driver/driver.h"

#include <new>
#include <string>

#include "archive/disposal.h"
#include "archive/extract_description.h"
#include "archive/integrity.h"
#include "driver/configuration.h"
#include "driver/failure_recovery.h"
#include "driver/run_sequence.h"
#include "driver/setup_warnings.h"
#include "listing/description_reader.h"
#include "listing/record_writer.h"
#include "scan/duplicate_index.h"
#include "scan/listing_capture.h"
#include "scan/listing_line.h"

namespace quillar {

namespace {

// Thrown out of the recovery when a failure happens inside it: the run stops at once.
struct FatalStop {
  std::string what;
};

}  // namespace

Driver::Driver(Platform& platform, const Speedups& speedups, std::vector<std::string> formats,
               HostServices host)
    : plain_shortcuts_(platform),
      shortcuts_(host.disk != nullptr ? *host.disk : plain_shortcuts_),
      digests_(host.digests),
      read_ahead_(speedups.enabled && host.own_reading != nullptr),
      state_(platform) {
  state_.index_cache = MakeIndexCache(speedups.enabled);
  state_.index_cache->UseShortcuts(shortcuts_, speedups.group_index_records);
  state_.listed_identities =
      host.own_reading != nullptr
          ? std::make_shared<ListedIdentities>(*host.own_reading, host.digests)
          : std::make_shared<ListedIdentities>(platform);
  state_.formats = std::move(formats);
}

// The map of the run. Each step names the one after it; the comment gives where it may go.
// No default: a step missing here is a compile error (-Werror=switch).
Step Driver::Perform(Step step) {
  RunState& s = state_;
  switch (step) {
    case Step::ReadConfiguration:  // -> CaptureListing
      return ReadConfiguration(s);
    case Step::CaptureListing:  // -> PrepareIndex
      if (s.config.DUPCHECK == "Y") {
        // The identities of the listed archives go into the program's own folder: made now,
        // together with the listing's file, not at the first group of records in mid-run.
        shortcuts_.PrepareOwnFolder();
        // The records' identities carry the digests of the archives' bytes, taken as the
        // archives are read; those recorded before are read meanwhile, off the run's way.
        if (digests_ != nullptr) digests_->KeepArchiveDigests();
        if (read_ahead_) s.listed_identities->ReadAhead();
      }
      return CaptureListing(s);
    case Step::PrepareIndex:  // -> OpenFileList; SeedIndex through the recovery (no FILE.IDX)
      return PrepareIndex(s);
    case Step::SeedIndex:  // -> OpenFileList
      return SeedIndex(s);
    case Step::OpenFileList:  // -> OpenListing
      return OpenFileList(s);
    case Step::OpenListing:  // -> ReadListingLine
      return OpenListing(s);
    case Step::ReadListingLine:  // -> ParseListingLine, or FinalCleanUp at the listing's end
      return ReadListingLine(s);
    case Step::ParseListingLine:  // -> CheckDuplicate, or FinishArchive for a line of no archive
      return ParseListingLine(s);
    case Step::CheckDuplicate:  // -> TestArchive; CopyArchive or FinishArchive when not handled
      return CheckDuplicate(s);
    case Step::TestArchive:  // -> ProbeArchive
      return TestArchive(s);
    case Step::ProbeArchive:  // -> ActOnVerdict; a missing archive there through the recovery
      return ProbeArchive(s);
    case Step::ActOnVerdict:  // -> ExtractDescription, or RejectArchive
      return ActOnVerdict(s);
    case Step::RejectArchive:  // -> CopyArchive
      return RejectArchive(s);
    case Step::ExtractDescription:  // -> ReadDescription
      return ExtractDescription(s);
    case Step::ReadDescription:  // -> CollectDescription; no FILE_ID.DIZ through the recovery
      return ReadDescription(s);
    case Step::CollectDescription:  // -> WriteListingRecord, or HandleMissingDescription
      return CollectDescription(s);
    case Step::WriteListingRecord:  // -> HandleMissingDescription
      return WriteListingRecord(s);
    case Step::HandleMissingDescription:  // -> WritePlaceholderRecord
      return HandleMissingDescription(s);
    case Step::WritePlaceholderRecord:  // -> CopyArchive
      return WritePlaceholderRecord(s);
    case Step::CopyArchive:  // -> AppendToIndex, or FinishArchive when the copy failed
      return CopyArchive(s);
    case Step::AppendToIndex:  // -> FinishArchive
      return AppendToIndex(s);
    case Step::FinishArchive:  // -> ReadListingLine
      return FinishArchive(s);
    case Step::FinalCleanUp:  // -> End
      return FinalCleanUp(s);
    case Step::End:
      return Step::End;
  }
  throw Failure("unknown step");
}

int Driver::Run() {
  const auto started = std::chrono::steady_clock::now();
  Platform& p = state_.platform;
  try {
    state_.ErrorStage = kStageUsage;
    ShowBanner(state_);
    state_.ScanPath = p.CommandTail();
    if (state_.ScanPath.empty()) {
      if (!p.LockWorkingDirectory()) {
        // Another run works here: the usage text, but its work files are not ours to delete.
        WriteRecoveryLineEnd(state_);
        ShowUsage(state_);
        return 0;
      }
      // No argument: the stage-0 recovery shows the usage text and ends the run.
      FailureRecovery(state_);
      return 0;
    }
    // Held to the end of the run, before QUIL.CFG is read: two runs in one directory would
    // write into each other's records and work files.
    if (!p.LockWorkingDirectory()) {
      p.ReportProblem(
          "another run is working in the current directory; this run wrote nothing and ends");
      return 1;
    }
    p.RemoveStaleWorkFiles("");
    p.ConsoleWriteLine("");
  } catch (const Failure& failure) {
    Fatal(failure.what());
    return 1;
  }

  Step step = Step::ReadConfiguration;
  while (step != Step::End) {
    const Step current = step;
    // Between steps no record is half written: a stop signal ends the run here.
    if (const int signal_number = p.PendingStopSignal()) {
      return Summarised(started, EndOnSignal(signal_number));
    }
    if (step == Step::CaptureListing) WarnAboutSetup(state_);
    try {
      if (step == Step::CaptureListing) {
        RemoveStaleLeftovers();
        if (!RolledForward()) return 1;
      }
      if (step == Step::ReadListingLine) listing_reached_ = true;
      if (step == Step::ParseListingLine) {
        failed_on_line_.clear();
        reported_on_line_.clear();
      }
      summary_.Entering(step, state_);
      step = Perform(step);
      summary_.Performed(current, step, state_);
    } catch (const Failure& failure) {
      if (const int signal_number = p.PendingStopSignal()) {
        return Summarised(started, EndOnSignal(signal_number));
      }
      if (failure.kind() == FailureKind::kExhausted) {
        step = EndExhausted(step, failure);
        continue;
      }
      try {
        step = Recover(step, failure);
      } catch (const FatalStop& stop) {
        WriteIndexGroup(state_);
        FinishIntentLog();
        Fatal(stop.what);
        return Summarised(started, 1);
      }
      if (current == Step::ReadConfiguration && state_.ErrorStage == 1) {
        HintAfterConfigFailure(state_, failure.what());
      }
    } catch (const std::bad_alloc&) {
      // The run's own work ran out of memory: no verdict on the archive at hand.
      step = EndExhausted(step, OutOfMemory("cannot go on with the run"));
    }
  }
  if (const int signal_number = p.PendingStopSignal()) {
    return Summarised(started, EndOnSignal(signal_number));
  }
  WriteIndexGroup(state_);
  FinishIntentLog();
  return Summarised(started, failed_run_ || state_.problem_reported ? 1 : 0);
}

bool Driver::RolledForward() {
  RollForwardLimits limits;
  limits.copy_mode = state_.config.COPYMODE == "Y";
  limits.copy_directory = state_.config.COPYDIR;
  try {
    RollForward(state_.platform, limits);
  } catch (const Failure& failure) {
    // The program's own files cannot be trusted or what a stopped run left cannot be
    // finished: this run would list its archives again, or write through a link.
    Fatal(failure.what());
    return false;
  }
  return true;
}

void Driver::FinishIntentLog() {
  // After a full disk the log stays: the next run finishes what this one could not.
  if (ending_exhausted_) return;
  try {
    state_.intent_log.Finish(state_.platform);
  } catch (const Failure& failure) {
    ReportProblem(state_, failure.what());
  }
}

void Driver::Fatal(const std::string& what) {
  ++state_.problems_reported;
  state_.platform.ReportProblem("stopped: " + what);
}

// A command line that could not be run is named once per listing line, also where the
// recovery goes on without a word (the archive then counts as failed or without description).
void Driver::NameUnrunCommand(const Failure& failure) {
  if (failure.kind() != FailureKind::kCommandNotRun) return;
  if (reported_on_line_.insert(failure.what()).second) ReportProblem(state_, failure.what());
}

int Driver::Summarised(std::chrono::steady_clock::time_point started, int status) {
  if (listing_reached_) {
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - started;
    // Written in the terminal's own colours, not the last description's.
    state_.platform.FinishConsole();
    state_.platform.Notice(
        summary_.Line(state_.problems_reported, state_.warnings_given, taken.count()));
  }
  return status;
}
void Driver::RemoveStaleLeftovers() {
  // Unfinished copies of a killed run in the three directories the configuration names.
  for (const std::string* directory :
       {&state_.config.BADDIR, &state_.config.NODESCDIR, &state_.config.COPYDIR}) {
    if (!directory->empty()) state_.platform.RemoveStaleWorkFiles(*directory);
  }
}

// The space or the device failed while the run wrote a file of its own. Every later archive
// would fail the same way, and the stage recovery would misfile this one (as failed or as
// without description): it stays where it is, nothing is recorded for it, and the run ends.
Step Driver::EndExhausted(Step failed, const Failure& failure) {
  Platform& p = state_.platform;
  failed_run_ = true;
  if (ending_exhausted_ || failed == Step::FinalCleanUp) {
    ReportProblem(state_, failure.what());
    return Step::End;
  }
  ending_exhausted_ = true;
  try {
    WriteRecoveryLineEnd(state_);
    // Before the listing the fatal stages keep their messages.
    if (!listing_reached_) {
      if (const char* message = FatalStageMessage(state_.ErrorStage)) p.ConsoleWriteLine(message);
    }
    ReportProblem(state_, failure.what());
    // The records waiting in memory go to FILE.LST as they would have gone one by one.
    if (state_.index_cache) state_.index_cache->WriteHeldRecords(p, state_.intent_log);
    if (failed == Step::AppendToIndex && state_.record_written) {
      // The record is in FILE.LST but its name could not go into FILE.IDX: the record goes
      // too, so that the next run lists the archive once.
      p.TruncateChannel(kListChannel, state_.record_start);
      p.FlushChannel(kListChannel, /*to_disk=*/true);
      DropIntent(state_);
    }
  } catch (const Failure& inner) {
    ReportProblem(state_, inner.what());
  }
  // A half-written description must not pass for the next run's first archive's.
  for (int channel : {kArchiveChannel, kRewriteChannel}) {
    try {
      p.CloseChannel(channel);
    } catch (const Failure&) {
      // Closed all the same; the exhaustion is what is reported.
    }
  }
  try {
    if (p.Identify(kDescriptionFile)) p.DeleteFiles(kDescriptionFile);
  } catch (const Failure& inner) {
    ReportProblem(state_, inner.what());
  }
  return Step::FinalCleanUp;
}

// A stop signal: the channels are closed (FILE.LST holds whole records only), the work files
// go, and the exit status tells the signal. The console's colours are reset by the platform.
int Driver::EndOnSignal(int signal_number) {
  Platform& p = state_.platform;
  // The records so far reach the disk, then their names.
  WriteIndexGroup(state_);
  FinishIntentLog();
  for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) {
    try {
      p.CloseChannel(channel);
    } catch (const Failure& failure) {
      p.ReportProblem(failure.what());
    }
  }
  for (std::string_view work_file : {kListingFile, kTestBatch, kDescriptionFile}) {
    try {
      if (p.Identify(work_file)) p.DeleteFiles(work_file);
    } catch (const Failure& failure) {
      p.ReportProblem(failure.what());
    }
  }
  p.ReportProblem("stopped by signal " + std::to_string(signal_number));
  return 128 + signal_number;
}

Step Driver::EndAfterCleanUp(const char* message) {
  state_.platform.ConsoleWriteLine(message);
  failed_run_ = true;
  return Step::FinalCleanUp;
}

// Where the run goes on for the failures that the stage table cannot take without acting on
// an archive that the failure has nothing to do with, or without repeating forever.
std::optional<Step> Driver::DecidedRecovery(Step failed, const Failure& failure) {
  const std::string what = failure.what();
  switch (failed) {
    case Step::OpenListing:
      return EndAfterCleanUp("Error reading temp directory listing...");
    case Step::SeedIndex:
      return EndAfterCleanUp("Error creating FILE.IDX...");
    case Step::ReadListingLine:
      ReportProblem(state_,
                    "cannot read the directory listing " + std::string(kListingFile) + ": " + what);
      failed_run_ = true;
      return Step::FinalCleanUp;
    case Step::CheckDuplicate:
      // The entry is skipped: not tested, listed or recorded.
      ReportProblem(state_, "duplicate check of " + state_.entry.FullPath + " failed: " + what);
      // Names waiting on channel 4 go out first: the channel is closed here, and the next
      // archive's name opens it afresh, as without groups.
      WriteIndexGroup(state_);
      state_.platform.CloseChannel(kIndexChannel);
      state_.finish_from = FinishFrom::Duplicate;
      return Step::FinishArchive;
    case Step::CopyArchive:
      // The copy command could not be run: without a copy the name is not recorded.
      ReportProblem(state_, what + NotRecordedNote(state_));
      DropIntent(state_);
      return Step::FinishArchive;
    case Step::AppendToIndex:
      // The archive keeps its record; only its index line is missing.
      ReportProblem(state_, "cannot record " + state_.entry.Name + " in FILE.IDX: " + what);
      DropIntent(state_);
      return Step::FinishArchive;
    case Step::FinishArchive:
      // Once the archive is listed, or when the line holds no archive handled here, a failed
      // loop tail must not send an archive through the no-description or failed handling.
      if (state_.record_written || state_.finish_from != FinishFrom::Handled) {
        ReportProblem(state_, what);
        return Step::ReadListingLine;
      }
      return std::nullopt;
    case Step::FinalCleanUp:
      if (listing_reached_) {
        // After the listing the run is over: no archive is left to recover.
        ReportProblem(state_, what);
        failed_run_ = true;
        return Step::End;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

Step Driver::Recover(Step failed, const Failure& failure) {
  if (failed == Step::OpenListing) listing_reached_ = true;
  try {
    WriteRecoveryLineEnd(state_);
    if (std::optional<Step> next = DecidedRecovery(failed, failure)) return *next;
    if (!failed_on_line_.insert(failed).second) {
      // The same failure again on the path the recovery re-entered: report it once and go on
      // with the next listing line, or end where nothing can go on.
      if (reported_on_line_.insert(failure.what()).second) ReportProblem(state_, failure.what());
      if (failed == Step::FinalCleanUp || !listing_reached_) {
        failed_run_ = true;
        return Step::End;
      }
      return Step::ReadListingLine;
    }
    NameUnrunCommand(failure);
    if (FatalStageMessage(state_.ErrorStage) != nullptr) failed_run_ = true;
    return ContinueAtStage(state_);
  } catch (const Failure& inner) {
    throw FatalStop{std::string(failure.what()) + "; then, while recovering: " + inner.what()};
  }
}

}  // namespace quillar
