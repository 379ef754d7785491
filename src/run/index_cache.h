#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces/failure.h"
#include "platform/interfaces/platform.h"
#include "run/channels.h"
#include "run/index_lines.h"
#include "run/intent_log.h"
#include "run/listed_identities.h"
#include "run/work_files.h"

namespace quillar {

/// FILE.IDX held in memory between lookups, so that a lookup costs the same whatever the
/// size of the index. Before every lookup the file's identity, size and modification time
/// are compared with those of the copy; when they differ, the file is read again, so a
/// change by another program is seen at the next lookup exactly as a full scan would see it.
/// The program's own appends go to the file and to the copy together.
///
/// When the names the lookups will ask for are known beforehand (`ExpectNames`), a large
/// index is read for those names only: the copy then holds each expected name with the
/// number of lines equal to it, and nothing else. A lookup of a name not expected reads the
/// file whole, as without expected names, for the rest of the run.
class DuplicateIndexCache {
 public:
  /// The names the lookups are expected to ask for, given the size of FILE.IDX; nothing
  /// when they cannot be told, or cost more to gather than reading that much of the index.
  using NameSource =
      std::function<std::optional<std::vector<std::string>>(Platform&, std::uint64_t)>;

  /// The size from which FILE.IDX is read for the expected names only: below it, the whole
  /// file is read about as fast as the names are gathered.
  static constexpr std::uint64_t kExpectedFrom = 256 * 1024;
  /// Sets where the expected names come from; asked once, at the first reading of a
  /// FILE.IDX of at least `from_bytes` bytes.
  void ExpectNames(NameSource source, std::uint64_t from_bytes = kExpectedFrom) {
    name_source_ = std::move(source);
    expected_from_ = from_bytes;
  }

  /// Whether the names recorded go to FILE.IDX in groups (`AddToGroup`), each after its
  /// group's records reached the disk, or one by one (`Append`): the run's choice, as its
  /// main made it (not through an outside interpreter, which could look in between).
  void GroupRecords(bool grouped) { groups_records_ = grouped; }
  bool groups_records() const { return groups_records_; }

  /// How many lines of FILE.IDX equal `name`; reads the file first when it changed.
  /// Throws `Failure` when FILE.IDX is missing or cannot be read; channel 4 may then be
  /// left open, and the copy is read afresh at the next lookup.
  int Lookup(Platform& platform, const std::string& name);

  /// Appends `name` as one line to FILE.IDX (channel 4: close, open to append, write,
  /// close) and to the copy; with `identity` and `listed`, the file's identity is recorded
  /// first, once FILE.IDX is open. Throws `Failure` when the append fails; the copy is then
  /// read afresh at the next lookup.
  void Append(Platform& platform, const std::string& name, std::uint64_t sequence = 0,
              const std::optional<FileIdentity>& identity = std::nullopt,
              ListedIdentities* listed = nullptr);
  /// Where the names' offsets in FILE.IDX are told ahead, and which goes to the disk before
  /// the records (none: nowhere).
  void UseIntentLog(IntentLog* log) { intent_ = log; }

  /// Puts `name` into the group of names waiting for their records to reach the disk: it
  /// counts in lookups at once, FILE.IDX stays open for appending on channel 4, and nothing
  /// is written to it before `WriteGroup`. `identity` is that of its file, taken by the
  /// caller with the record (none: the file was not there), so that a later move or
  /// deletion in the run cannot lose it; it is recorded in `listed` before the name goes
  /// out. Throws `Failure` as `Append` when FILE.IDX cannot be opened for appending. A full
  /// group is closed (`CloseGroup`) at once, or, while the group closed before still waits,
  /// at the first name after it was written.
  /// `sequence` is the name's entry in the log (`UseIntentLog`).
  void AddToGroup(Platform& platform, const std::string& name,
                  const std::optional<FileIdentity>& identity, std::uint64_t sequence,
                  ListedIdentities& listed);
  /// Sends FILE.LST to the disk, records the identities of the waiting names' files that are
  /// still there, then writes the names to FILE.IDX; a group closed before goes first. When
  /// FILE.LST cannot be sent to the disk, the names are dropped (their records may be lost: a
  /// later run lists those archives again). Throws `Failure` when either step fails.
  void WriteGroup(Platform& platform);
  /// Closes the group: FILE.LST and the identities of its files start on their way to the
  /// disk, and its names go to FILE.IDX once both have arrived (`WriteClosedGroup`); meanwhile
  /// they count in lookups and the next names wait behind them. A group closed before is
  /// written first, waiting for it. Throws `Failure` when that or the start fails; the
  /// group's names are then dropped.
  void CloseGroup(Platform& platform);
  /// Writes the closed group's names to FILE.IDX once its records and identities are on the
  /// disk; without `wait`, only when they are already. False when the group still waits.
  /// Throws `Failure` when they did not reach the disk: its names are then dropped.
  bool WriteClosedGroup(Platform& platform, bool wait);
  /// Waits until the closed group's records are on the disk, so that the next record is
  /// not sent there with them before the log that describes it. A failure is kept for
  /// `WriteClosedGroup`, which drops the names then.
  void WaitForRecords(Platform& platform);
  /// True when no record of FILE.LST is on its way to the disk; never waits.
  bool RecordsArrived(Platform& platform) const {
    return !closed_ || closed_->records == 0 || platform.FlushEnded(closed_->records);
  }
  /// Writes the records `log` holds (`IntentLog::WriteHeld`) once those of the group closed
  /// before are on the disk. When they cannot be written, the names of the group not yet
  /// closed are dropped, and the failure is thrown.
  void WriteHeldRecords(Platform& platform, IntentLog& log);
  /// How many names wait, those of a closed group included; for tests.
  std::size_t waiting() const { return group_.size() + (closed_ ? closed_->names.size() : 0); }
  /// True when `name` is among the waiting names.
  bool IsWaiting(std::string_view name) const;

  /// The lines held; for tests.
  const IndexLines& lines() const { return lines_; }
  /// How many times the file was read; for tests.
  int loads() const { return loads_; }
  /// True when the copy holds only the expected names; for tests.
  bool expected_only() const { return expected_only_; }

 private:
  void Load(Platform& platform, const std::optional<FileIdentity>& identity);
  // Reads every line into the copy.
  void LoadWhole(Platform& platform, const std::optional<FileIdentity>& identity);
  // Reads the file whole from now on.
  void ForgetExpectedNames();
  // The name just appended to the file, in the copy too.
  void CountAppended(const std::string& name);

  // Writes names whose records and identities are on the disk to FILE.IDX; `counted`: the
  // copy counts them already.
  // `last_sequence`: the log's entry of the last name.
  void WriteNames(Platform& platform, const std::vector<std::string>& names, bool counted,
                  std::uint64_t last_sequence);
  // After a failed group: the copy counted names the file will not hold.
  void DropNames(Platform& platform);

  // The most names that wait for one write of FILE.LST to the disk.
  static constexpr std::size_t kGroupSize = 500;
  bool groups_records_ = false;
  std::vector<std::string> group_;
  // The identities of the waiting names' files, recorded after the records and before the
  // names.
  std::vector<std::pair<std::string, FileIdentity>> group_identities_;
  ListedIdentities* listed_ = nullptr;
  IntentLog* intent_ = nullptr;
  std::uint64_t group_last_sequence_ = 0;
  std::uint64_t group_bytes_ = 0;  // the waiting names with their line ends
  bool group_counted_ = false;     // the copy counts the group's names
  // A group whose records and identities are on their way to the disk.
  struct ClosedGroup {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, FileIdentity>> identities;
    std::uint64_t last_sequence = 0;
    bool counted = false;
    std::uint64_t bytes = 0;  // the names with their line ends
    DiskFlush records = 0;
    DiskFlush identities_flush = 0;
    std::optional<Failure> records_failed;  // the records' flush, waited for already
  };
  std::optional<ClosedGroup> closed_;

  IndexLines lines_;
  std::optional<FileIdentity> loaded_;  // the file the copy was read from; none: read again
  // The data read was exactly whole CR LF lines up to the physical end, so an appended
  // line becomes one more line of the scan. Anything else (a Ctrl-Z, a lone CR or LF, a
  // last line without its end, NULs) makes the file be read again after an append.
  bool whole_lines_ = false;
  int loads_ = 0;

  NameSource name_source_;
  std::uint64_t expected_from_ = kExpectedFrom;
  std::optional<std::vector<std::string>> expected_;  // asked of `name_source_` once
  bool expected_only_ = false;
};

}  // namespace quillar
