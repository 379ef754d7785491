#include "scan/duplicate_index.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/interfaces/failure.h"
#include "run/index_cache.h"
#include "run/listed_identities.h"
#include "scan/listing_line.h"

namespace quillar {

namespace {

/// The first line of a FILE.IDX that the program creates itself.
constexpr std::string_view kSeedLine = "12345678.123";

// The names of the captured listing's entries, every name the duplicate checks of the run
// will ask for; nothing when the listing cannot be read, or is not much smaller than the
// index: a listing line costs several times an index line.
std::optional<std::vector<std::string>> ListingNames(Platform& platform,
                                                     std::uint64_t index_bytes) {
  std::vector<std::string> names;
  try {
    const std::optional<FileIdentity> listing = platform.Identify(kListingFile);
    if (!listing || listing->size > index_bytes / 4) return std::nullopt;
    platform.OpenRead(kExpectedNamesChannel, kListingFile);
    while (!platform.AtEndOfFile(kExpectedNamesChannel)) {
      if (std::optional<ArchiveEntry> entry =
              ParseEntry(platform.ReadLine(kExpectedNamesChannel), "")) {
        names.push_back(std::move(entry->Name));
      }
    }
    platform.CloseChannel(kExpectedNamesChannel);
  } catch (const Failure&) {
    try {
      platform.CloseChannel(kExpectedNamesChannel);
    } catch (const Failure&) {
      // Nothing was written on it.
    }
    return std::nullopt;
  }
  return names;
}

DuplicateIndexCache& IndexCache(RunState& state) {
  if (!state.index_cache) state.index_cache = MakeIndexCache(false);
  return *state.index_cache;
}

void ShowDuplicate(Platform& platform, const std::string& name) {
  platform.SetColours(kWhite, kRed);
  platform.ConsoleWrite(" Duplicate Removed ");
  platform.SetColours(kWhite, kBlack);
  platform.ConsoleWrite(" ");
  platform.ConsoleWriteLine(name);
  platform.ConsoleWriteLine("");
}

/// Deletes exactly the one archive: a path with a wildcard would delete others too.
void DeleteArchive(Platform& platform, const std::string& full_path) {
  if (full_path.find_first_of("*?") != std::string::npos) {
    throw Failure("duplicate " + full_path + " not deleted: the path holds a wildcard");
  }
  platform.DeleteFiles(full_path);
}

/// Takes a duplicate out of the scanned directory. When it is the very file whose name was
/// recorded (a second run over the same directory), it holds the record in FILE.LST and may
/// be the only copy: it is moved aside into ".quillar", not deleted. So is a file whose bytes
/// differ from every digest recorded under its name: a new upload, no copy of anything
/// listed. Another file under a recorded name, or a name recorded without its file or its
/// bytes, is deleted.
void RemoveDuplicate(RunState& state) {
  Platform& platform = state.platform;
  const ArchiveEntry& entry = state.entry;
  // A name still waiting in the group has no identity recorded yet: the group is written
  // first, so that the very file listed earlier in this run is recognised and kept.
  if (state.index_cache && state.index_cache->IsWaiting(entry.Name)) {
    try {
      state.index_cache->WriteGroup(platform);
    } catch (const Failure& failure) {
      ReportProblem(state, std::string("cannot record the last archives in FILE.IDX: ") +
                               failure.what() + "; " + entry.FullPath + " not deleted");
      return;
    }
  }
  std::optional<FileIdentity> identity = platform.Identify(entry.FullPath);
  if (identity) {
    ListedIdentities& listed = Listed(state);
    const std::vector<FileIdentity> records = listed.RecordsOf(entry.Name);
    if (JudgeByRecords(records, *identity) == Listing::kThisFile) {
      const std::string kept = platform.KeepAside(entry.FullPath);
      platform.ReportProblem(entry.FullPath + " is the archive already listed as " + entry.Name +
                             " in FILE.IDX: kept as " + kept + ", not deleted");
      return;
    }
    // Its bytes are read only when a record of its name tells some to compare them with.
    const bool told = std::any_of(records.begin(), records.end(),
                                  [](const FileIdentity& record) { return record.sha256; });
    if (told) identity->sha256 = listed.DigestOfFile(entry.FullPath, *identity);
    if (told && JudgeByRecords(records, *identity) == Listing::kOtherBytes) {
      const std::string kept = platform.KeepAside(entry.FullPath);
      platform.ReportProblem(entry.FullPath + " is listed as " + entry.Name +
                             " in FILE.IDX but its bytes differ: kept as " + kept +
                             ", not deleted");
      return;
    }
  }
  DeleteArchive(platform, entry.FullPath);
}

/// The names of a closed group go to FILE.IDX as soon as their records and identities are
/// on the disk, looked at once per archive without waiting. When they did not get there, the
/// names stay out and the run goes on, as after the end of the run; a full disk ends it.
void WriteEndedGroup(RunState& state) {
  if (!state.index_cache) return;
  try {
    state.index_cache->WriteClosedGroup(state.platform, /*wait=*/false);
  } catch (const Failure& failure) {
    const Failure reported(
        std::string("cannot record the last archives in FILE.IDX: ") + failure.what(),
        failure.kind());
    if (failure.kind() == FailureKind::kExhausted) throw reported;
    ReportProblem(state, reported.what());
  }
}

/// A name about to be listed whose file has the bytes of an archive listed under another
/// name: listed all the same, and one line says which.
void NoteSameBytes(RunState& state) {
  if (!state.record_identity || !state.record_identity->sha256) return;
  std::optional<std::string> other;
  try {
    other = Listed(state).NoteBytes(state.entry.Name, *state.record_identity->sha256);
  } catch (const Failure& failure) {
    // Only a warning is lost: the archive is listed all the same.
    ReportProblem(state, "cannot tell whether " + state.entry.FullPath +
                             " has the bytes of a listed archive: " + failure.what());
    return;
  }
  if (other) {
    state.platform.Notice("warning: " + state.entry.FullPath +
                          " has the same bytes as the archive listed as " + *other +
                          " in FILE.IDX");
    ++state.warnings_given;
  }
}

}  // namespace

Step PrepareIndex(RunState& state) {
  if (state.config.DUPCHECK != "Y") return Step::OpenFileList;
  Platform& platform = state.platform;
  state.ErrorStage = kStageIndex;
  platform.SetColours(kWhite, kBlack);
  platform.ConsoleWriteLine("Using FILE.IDX to check for duplicates..");
  // Only a test that the index can be read; a missing one is created by SeedIndex.
  platform.OpenRead(kIndexChannel, kIndexFile);
  platform.CloseChannel(kIndexChannel);
  return Step::OpenFileList;
}

Step SeedIndex(RunState& state) {
  Platform& platform = state.platform;
  platform.SetColours(kWhite, kBlack);
  platform.ConsoleWriteLine("Starting New FILE.IDX file..");
  platform.CloseChannel(kIndexChannel);
  platform.OpenWrite(kIndexChannel, kIndexFile);
  platform.WriteLine(kIndexChannel, kSeedLine);
  platform.CloseChannel(kIndexChannel);
  return Step::OpenFileList;
}

Step CheckDuplicate(RunState& state) {
  Platform& platform = state.platform;
  const std::string& dupcheck = state.config.DUPCHECK;
  const ArchiveEntry& entry = state.entry;
  state.DuplicateFound = 0;
  if (dupcheck == "Y") {
    WriteEndedGroup(state);
    const int matches = IndexCache(state).Lookup(platform, entry.Name);
    // Every matching line shows the block again. The first match deletes the archive; a
    // later one finds it gone, so it deletes only an archive that is still there.
    for (int match = 0; match < matches; ++match) {
      ShowDuplicate(platform, entry.Name);
      state.DuplicateFound = 1;
      state.finish_from = FinishFrom::Duplicate;
      if (match == 0 || platform.Identify(entry.FullPath)) RemoveDuplicate(state);
    }
  }
  if ((state.DuplicateFound == 0 && dupcheck == "Y") || dupcheck == "N") {
    state.finish_from = FinishFrom::Handled;
    return Step::TestArchive;
  }
  if (state.DuplicateFound == 1) {
    state.finish_from = FinishFrom::Duplicate;
    return Step::FinishArchive;
  }
  state.finish_from = FinishFrom::PassedOver;
  return Step::CopyArchive;
}

std::shared_ptr<DuplicateIndexCache> MakeIndexCache(bool expect_names) {
  auto cache = std::make_shared<DuplicateIndexCache>();
  if (expect_names) cache->ExpectNames(ListingNames);
  return cache;
}

void WriteIndexGroup(RunState& state) {
  try {
    if (state.index_cache) state.index_cache->WriteHeldRecords(state.platform, state.intent_log);
  } catch (const Failure& failure) {
    ReportProblem(state,
                  std::string("cannot record the last archives in FILE.IDX: ") + failure.what());
  }
  if (!state.index_cache || state.index_cache->waiting() == 0) return;
  try {
    state.index_cache->WriteGroup(state.platform);
  } catch (const Failure& failure) {
    ReportProblem(state,
                  std::string("cannot record the last archives in FILE.IDX: ") + failure.what());
  }
}

Step AppendToIndex(RunState& state) {
  if (state.config.DUPCHECK == "Y" && state.RecordInIndex == 1) {
    Platform& platform = state.platform;
    if (state.intent_sequence == 0) {
      // A name recorded without a record of its own: told in the log all the same, so that
      // the names a group writes are the log's entries one for one.
      IntentEntry intent;
      state.record_identity = Listed(state).IdentifyWithBytes(platform, state.entry.FullPath);
      intent.identity = state.record_identity;
      intent.name = state.entry.Name;
      intent.path = state.entry.FullPath;
      state.intent_sequence = state.intent_log.Describe(platform, std::move(intent));
    }
    NoteSameBytes(state);
    DuplicateIndexCache& cache = IndexCache(state);
    cache.UseIntentLog(&state.intent_log);
    if (cache.groups_records()) {
      // The log, the group's records, then its files' identities go to the disk before its
      // names (`WriteIndexGroup`).
      cache.AddToGroup(platform, state.entry.Name, state.record_identity, state.intent_sequence,
                       Listed(state));
      return Step::FinishArchive;
    }
    // The log, then the record go to the disk before the name: after a crash, a name in the
    // index always has its record in FILE.LST, and a record its entry in the log.
    state.intent_log.Sync(platform);
    platform.FlushChannel(kListChannel, /*to_disk=*/true);
    cache.Append(platform, state.entry.Name, state.intent_sequence, state.record_identity,
                 &Listed(state));
  }
  return Step::FinishArchive;
}

}  // namespace quillar
