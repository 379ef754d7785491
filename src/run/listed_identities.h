#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/interfaces/disk_shortcuts.h"
#include "platform/interfaces/platform.h"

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
std::optional<Sha256> DigestFromHex(std::string_view hex);

/// The identity of a file with the SHA-256 of its bytes, as its record keeps them (without
/// the digest where the platform tells none); nothing when the file is not there.
std::optional<FileIdentity> IdentifyWithBytes(Platform& platform, const std::string& path);
/// The SHA-256 of the file of `identity` (taken just before); nothing when it cannot be told.
std::optional<Sha256> DigestOfFile(Platform& platform, const std::string& path,
                                   const FileIdentity& identity);

/// What the records of a name tell of a file found under it.
enum class Listing {
  kThisFile,    ///< its very identity was recorded
  kSameBytes,   ///< another file with its bytes was recorded
  kOtherBytes,  ///< every record of the name tells bytes, and none tells the file's
  kUnknown,     ///< none tells: no record, records without bytes, or a file not hashed
};
/// Judges the file of `identity` by the records of its name, in the order they were made.
Listing JudgeByRecords(const std::vector<FileIdentity>& records, const FileIdentity& identity);

/// The recorded identities, read once at first use: a compact table of where each line lies,
/// by a hash of its name and by its digest's first bytes (8 bytes a key, about 16 bytes a
/// line in all), never the lines themselves; a key that matches is read back from the file
/// to confirm it. The run's own records join the table in memory. The platform must read its
/// own files in place (`OwnFileReading`).
class ListedIdentities {
 public:
  /// The records of `name`, oldest first. Throws `Failure` when the file cannot be read.
  std::vector<FileIdentity> RecordsOf(Platform& platform, const std::string& name);
  /// True when `identity` was recorded for `name`. Throws `Failure` when the file cannot be read.
  bool Holds(Platform& platform, const std::string& name, const FileIdentity& identity);
  /// `name` with these bytes is being listed: the first name other than it recorded or
  /// listed before with the same bytes, if any; from now on `name` counts among them. Throws
  /// `Failure` when the file cannot be read.
  std::optional<std::string> NoteBytes(Platform& platform, const std::string& name,
                                       const Sha256& sha256);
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
  void Load(Platform& platform);
  // The records just written: in the table when it was read already, else read with it.
  void Joined(const std::vector<std::pair<std::string, FileIdentity>>& records);
  // The line whose first byte is at `offset`, read back.
  std::string LineAt(Platform& platform, std::uint64_t offset);
  // The table's entries with the key's high bits of `key`.
  static std::pair<std::vector<std::uint64_t>::const_iterator,
                   std::vector<std::uint64_t>::const_iterator>
  Matching(const std::vector<std::uint64_t>& table, std::uint64_t key);
  // The records as one text, lines one after the other.
  static std::string Lines(const std::vector<std::pair<std::string, FileIdentity>>& records);

  bool loaded_ = false;
  // Each entry: a key's high bits above the offset of its line (kOffsetBits), sorted.
  std::vector<std::uint64_t> by_name_;
  std::vector<std::uint64_t> by_digest_;
  // The run's own records and the names it listed with their bytes, since the table was read.
  // Equal keys stay in the order they were put in.
  std::multimap<std::string, FileIdentity> own_;
  std::multimap<Sha256, std::string> own_bytes_;
};

}  // namespace quillar
