#pragma once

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
/// name: no blank). A later version may add fields behind the name, each after a blank; the
/// reader ignores them.
std::string FormatListedLine(std::string_view name, const FileIdentity& identity);
/// The name and identity of a line; nothing when the line is not of that form.
std::optional<std::pair<std::string, FileIdentity>> ParseListedLine(std::string_view line);

/// The recorded identities, read once at first use and kept up to date with the run's own
/// records.
class ListedIdentities {
 public:
  /// True when `identity` was recorded for `name`. Throws `Failure` when the file cannot be read.
  bool Holds(Platform& platform, const std::string& name, const FileIdentity& identity);
  /// Records `identity` for `name`; on the disk before it returns. Throws `Failure` when
  /// it cannot be written.
  void Record(Platform& platform, const std::string& name, const FileIdentity& identity);
  /// Records several at once, with one wait for the disk.
  void RecordAll(Platform& platform,
                 const std::vector<std::pair<std::string, FileIdentity>>& records);
  /// As `RecordAll`, but the lines are only written: the wait for the disk is started and
  /// returned (0 when there was nothing to record), to be finished before the names go out.
  DiskFlush StartRecordAll(Platform& platform, DiskShortcuts& shortcuts,
                           const std::vector<std::pair<std::string, FileIdentity>>& records);

 private:
  void Load(Platform& platform);
  // The records as one text, lines one after the other.
  static std::string Lines(const std::vector<std::pair<std::string, FileIdentity>>& records);

  std::optional<std::multimap<std::string, FileIdentity>> records_;
  // The run's own records since the map was last read; they join it at the next `Holds`,
  // which most runs never ask.
  std::vector<std::pair<std::string, FileIdentity>> recorded_;
};

}  // namespace quillar
