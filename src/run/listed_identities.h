#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/interfaces/archive_digests.h"
#include "platform/interfaces/disk_shortcuts.h"
#include "platform/interfaces/own_file_reading.h"
#include "platform/interfaces/platform.h"
#include "run/key_positions.h"

namespace quillar {

/// The program's own file beside FILE.IDX (in ".quillar"): for every name the program
/// appends to FILE.IDX, the identity of the file it recorded, so that a later match of that
/// very file is told from a new upload under the same name. FILE.IDX itself stays as it is.
inline constexpr std::string_view kListedIdentitiesFile = "listed-archives";

/// One line of that file: device, inode, size and modification time (nanoseconds), each a
/// decimal number followed by a blank, then the name exactly as recorded in FILE.IDX (a DOS
/// name: no blank), then, where the file's bytes were hashed, " sha256=" and their SHA-256 in
/// 64 lowercase hexadecimal digits. Other fields behind the name, each after a blank, are
/// ignored, as is a digest field of any other form: such a line tells no bytes.
std::string FormatListedLine(std::string_view name, const FileIdentity& identity);
/// The name and identity of a line; nothing when the line is not of that form.
std::optional<std::pair<std::string, FileIdentity>> ParseListedLine(std::string_view line);

/// A digest as 64 lowercase hexadecimal digits, and back (nothing for any other text).
std::string DigestHex(const Sha256& digest);
/// Appends those digits to `out`.
void AppendDigestHex(std::string& out, const Sha256& digest);
std::optional<Sha256> DigestFromHex(std::string_view hex);

/// What the records of a name tell of a file found under it.
enum class Listing {
  kThisFile,    ///< its very identity was recorded
  kSameBytes,   ///< another file with its bytes was recorded
  kOtherBytes,  ///< every record of the name tells bytes, and none tells the file's
  kUnknown,     ///< none tells: no record, records without bytes, or a file not hashed
};
/// Judges the file of `identity` by the records of its name, in the order they were made.
Listing JudgeByRecords(const std::vector<FileIdentity>& records, const FileIdentity& identity);

/// The recorded identities, read once: a compact table of where each line lies, by a hash of
/// its name and by its digest's first bytes (8 bytes a key, about 16 bytes a line in all),
/// never the lines themselves; a key that matches is read back from the file to confirm it.
/// The run's own records join the table in memory. The file is read in place through the
/// reading it is given; the archives' bytes are told by the digests it is given.
class ListedIdentities {
 public:
  /// Reads the file through `reading` and tells the archives' bytes through `digests` (none:
  /// every archive is known by its identity alone); both outlive it.
  ListedIdentities(OwnFileReading& reading, ArchiveDigests* digests);
  /// Reads the file through the platform's own lines (`PlainOwnFileReading`) and tells no
  /// bytes: for a run without the host's, and for the roll forward, which only records.
  explicit ListedIdentities(Platform& platform);
  ~ListedIdentities();
  ListedIdentities(const ListedIdentities&) = delete;
  ListedIdentities& operator=(const ListedIdentities&) = delete;

  /// Starts reading the file into the table on a thread of its own, so that the first
  /// question finds it read, or waits only for the rest. Before anything is recorded; a
  /// thread that cannot start, or a reading that fails, leaves it to the first question.
  void ReadAhead();

  /// The identity of a file with the SHA-256 of its bytes, as its record keeps them (without
  /// the digest where none is told); nothing when the file is not there. An archive whose
  /// description the command before extracted is known as that command read it.
  std::optional<FileIdentity> IdentifyWithBytes(Platform& platform, const std::string& path);
  /// The SHA-256 of the file of `identity` (taken just before); nothing when it cannot be told.
  std::optional<Sha256> DigestOfFile(const std::string& path, const FileIdentity& identity);

  /// The records of `name`, oldest first. Throws `Failure` when the file cannot be read.
  std::vector<FileIdentity> RecordsOf(const std::string& name);
  /// True when `identity` was recorded for `name`. Throws `Failure` when the file cannot be read.
  bool Holds(const std::string& name, const FileIdentity& identity);
  /// `name` with these bytes is being listed: the first name other than it recorded or
  /// listed before with the same bytes, if any; from now on `name` counts among them. Throws
  /// `Failure` when the file cannot be read.
  std::optional<std::string> NoteBytes(const std::string& name, const Sha256& sha256);
  /// Records `identity` for `name`; on the disk before it returns. Throws `Failure` when
  /// it cannot be written.
  void Record(Platform& platform, const std::string& name, const FileIdentity& identity);
  /// Records several at once, with one wait for the disk.
  void RecordAll(Platform& platform,
                 const std::vector<std::pair<std::string, FileIdentity>>& records);
  /// As `RecordAll`, but the lines are only written: the wait for the disk is started and
  /// returned (0 when there was nothing to record), to be finished before the names go out.
  DiskFlush StartRecordAll(DiskShortcuts& shortcuts,
                           const std::vector<std::pair<std::string, FileIdentity>>& records);

  /// The table's sizes; for tests and timing programs.
  std::size_t lines_by_name() const { return by_name_.size(); }
  std::size_t lines_by_digest() const { return by_digest_.size(); }

 private:
  // Reads the table now, unless it was read already or is being read ahead (then waits).
  void Loaded();
  void Load();
  // Waits for the reading ahead, if one was started.
  void WaitForReading();
  // The records just written: in the table when it was read already, else read with it.
  void Joined(const std::vector<std::pair<std::string, FileIdentity>>& records);
  // The line whose first byte is at `offset`, read back.
  std::string LineAt(std::uint64_t offset);
  // The table's entries with the key's high bits of `key`.
  static std::pair<std::vector<std::uint64_t>::const_iterator,
                   std::vector<std::uint64_t>::const_iterator>
  Matching(const std::vector<std::uint64_t>& table, std::uint64_t key);
  // The records as one text, lines one after the other, in `lines_`.
  const std::string& Lines(const std::vector<std::pair<std::string, FileIdentity>>& records);

  std::unique_ptr<PlainOwnFileReading> plain_reading_;  // the reading when none was given
  OwnFileReading& reading_;
  ArchiveDigests* const digests_;
  std::thread reading_ahead_;  // reads the table; joined before anything else touches it
  bool loaded_ = false;
  // Each entry: a key's high bits above the offset of its line (kOffsetBits), sorted.
  std::vector<std::uint64_t> by_name_;
  std::vector<std::uint64_t> by_digest_;
  // The run's own records since the table was read, in the order they were made, found by
  // their name's key.
  std::vector<std::pair<std::string, FileIdentity>> own_;
  KeyPositions own_by_name_;
  // Each digest the run listed names with since the table was read, with the first two
  // different names: enough to name one other than any name asked about. Found by the
  // digest's key.
  struct NamesWithBytes {
    Sha256 digest;
    std::string first;
    std::string second;
  };
  std::vector<NamesWithBytes> own_bytes_;
  KeyPositions own_by_digest_;
  // The text of the last records written, kept for the next: its memory is taken once.
  std::string lines_;
};

}  // namespace quillar
