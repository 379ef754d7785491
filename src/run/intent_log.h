#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces/disk_shortcuts.h"
#include "platform/interfaces/platform.h"

namespace quillar {

/// The program's own file in ".quillar" that tells, ahead of FILE.LST and FILE.IDX, what a
/// run with DUPCHECK "Y" writes there: each record (where in FILE.LST, how long, a CRC-32 of
/// its bytes), the name and file identity that follow it, the copy it waits for, and where
/// the names went into FILE.IDX. A run killed at any instant leaves in it what the next run
/// needs to finish the work (`RollForward`) instead of listing those archives again.
inline constexpr std::string_view kIntentLogFile = "pending-records";

/// What one archive of the run puts into FILE.LST and FILE.IDX.
struct IntentEntry {
  std::uint64_t sequence = 0;
  std::uint64_t offset = 0;              ///< length of FILE.LST before the record
  std::uint64_t length = 0;              ///< bytes of the record; 0 for a name recorded without one
  std::uint32_t crc = 0;                 ///< CRC-32 of those bytes
  std::optional<FileIdentity> identity;  ///< the archive's file, taken with the record
  std::string name;                      ///< the name that goes into FILE.IDX
  std::string path;                      ///< the archive's DOS path
  std::string copy;                      ///< the copy it waits for (DOS path); empty: none
};

/// The CRC-32 of a record's bytes, as the log keeps it.
std::uint32_t RecordCheck(std::string_view bytes);
/// The same for the record of `lines`, each ended by CR LF.
std::uint32_t RecordCheck(const std::vector<std::string>& lines);
/// Where COPY puts an archive of that name in the directory `copy_directory` (COPYDIR).
std::string CopyDestination(const std::string& copy_directory, const std::string& name);

/// One line of the log: an entry ("R"), an entry dropped ("D seq"), or the names of every
/// entry up to a sequence number written to FILE.IDX from an offset ("N seq offset"); each
/// ends with a check of its own bytes, so that a torn or garbled line is never read as
/// another.
std::string FormatEntryLine(const IntentEntry& entry);
std::string FormatDropLine(std::uint64_t sequence);
std::string FormatNamesLine(std::uint64_t sequence, std::uint64_t offset);

/// The log as the run writes it. Nothing reaches the disk before `Sync`; lines are handed to
/// the system at once, so a kill loses none, but for those of records held with them.
class IntentLog {
 public:
  /// Describes a record about to be appended (or a name without one); returns its sequence
  /// number. Throws `Failure` when the line cannot be written.
  std::uint64_t Describe(Platform& platform, IntentEntry entry);
  /// As `Describe`, for a record whose lines (`lines`, `entry.length` bytes with their line
  /// ends) are held here too, to be written to FILE.LST (channel 1) by `WriteHeld` right
  /// after the log's lines that tell them: many records then cost two writes. Until then
  /// neither reaches the system, so a kill leaves both out (the archive is listed again by
  /// the next run, once). The caller holds a record only while nothing else can look at
  /// FILE.LST or act on its archive.
  std::uint64_t DescribeHeld(Platform& platform, IntentEntry entry, std::vector<std::string> lines);
  /// Writes the held lines of the log, then the held records behind the end of FILE.LST.
  /// Throws `Failure` when either cannot be written: the records are dropped (FILE.LST cut
  /// back to its length before them), and the caller drops their names.
  void WriteHeld(Platform& platform);
  /// Bytes of the records held.
  std::uint64_t held_bytes() const { return held_bytes_; }
  /// The entry will not go into FILE.IDX (its copy failed, its name could not be written).
  void Drop(Platform& platform, std::uint64_t sequence);
  /// The names of the entries up to `sequence` are about to be written at `offset` of FILE.IDX.
  void NamesAt(Platform& platform, std::uint64_t sequence, std::uint64_t offset);
  /// Writes what is held (`WriteHeld`), then sends the log to the disk: called before the
  /// records it describes are, while no earlier record of FILE.LST is on its way there.
  void Sync(Platform& platform);
  /// As `Sync`, but FILE.LST (channel 1) follows the log to the disk on the way of its own
  /// (`DiskShortcuts::StartFlushChannelAfter`), and nothing is waited for: returns that flush.
  DiskFlush SyncWithRecords(Platform& platform, DiskShortcuts& shortcuts);
  /// The run has written every name it will: the log goes. FILE.IDX is sent to the disk
  /// first, so that no name the log stood for is lost.
  void Finish(Platform& platform);
  bool started() const { return started_; }

 private:
  void Write(Platform& platform, std::string line);
  void Start(Platform& platform);
  void WriteHeldLines(Platform& platform);
  std::string held_lines_;                 // entries of the held records, not yet written
  std::vector<std::string> held_records_;  // their lines, in order
  std::uint64_t held_bytes_ = 0;
  bool started_ = false;
  bool unsynced_ = false;
  bool names_written_ = false;  // names went to FILE.IDX: it goes to the disk before the log goes
  std::uint64_t next_ = 1;
};

/// What the configuration lets a roll forward touch.
struct RollForwardLimits {
  bool copy_mode = false;
  std::string copy_directory;  ///< COPYDIR as configured
};

/// Finishes what a killed run left in the log, before the run captures its listing: the
/// names of the entries whose records are whole in FILE.LST and whose files are the ones
/// described go into FILE.IDX (their identities first, into the listed identities), a copy
/// not complete is made again, a torn last record is cut from FILE.LST; then the log goes.
/// What cannot be confirmed is dropped, and one warning says so (its archives are listed
/// again). Writes nothing but FILE.LST, FILE.IDX, the program's own files and copies into
/// the configured COPYDIR. Throws `Failure` when one of those cannot be written; the log is
/// then kept.
void RollForward(Platform& platform, const RollForwardLimits& limits);

}  // namespace quillar
