#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

namespace quillar {

/// The index file; every access spells it the same way (DOS matches it without regard to case).
inline constexpr std::string_view kIndexFile = "FILE.IDX";
/// The channel FILE.IDX is read and written on, and no other file.
inline constexpr int kIndexChannel = 4;

/// The lines of FILE.IDX as a count per line. A lookup gives what a scan of every line
/// would find: how many lines equal the name exactly, case and trailing blanks included.
class IndexLines {
 public:
  /// Forgets every line.
  void Clear() { counts_.clear(); }
  /// Adds one line as read.
  void Add(std::string line) { ++counts_[std::move(line)]; }
  /// How many added lines equal `name` byte for byte.
  int Count(const std::string& name) const;
  /// How many different lines were added.
  std::size_t distinct() const { return counts_.size(); }

 private:
  std::unordered_map<std::string, int> counts_;
};

/// FILE.IDX held in memory between lookups, so that a lookup costs the same whatever the
/// size of the index. Before every lookup the file's identity, size and modification time
/// are compared with those of the copy; when they differ, the file is read again, so a
/// change by another program is seen at the next lookup exactly as a full scan would see it.
/// The program's own appends go to the file and to the copy together.
class DuplicateIndexCache {
 public:
  /// How many lines of FILE.IDX equal `name`; reads the file first when it changed.
  /// Throws `Failure` when FILE.IDX is missing or cannot be read; channel 4 may then be
  /// left open, and the copy is read afresh at the next lookup.
  int Lookup(Platform& platform, const std::string& name);

  /// Appends `name` as one line to FILE.IDX (channel 4: close, open to append, write,
  /// close) and to the copy. Throws `Failure` when the append fails; the copy is then read
  /// afresh at the next lookup.
  void Append(Platform& platform, const std::string& name);

  /// The lines held; for tests.
  const IndexLines& lines() const { return lines_; }
  /// How many times the file was read; for tests.
  int loads() const { return loads_; }

 private:
  void Load(Platform& platform, const std::optional<FileIdentity>& identity);

  IndexLines lines_;
  std::optional<FileIdentity> loaded_;  // the file the copy was read from; none: read again
  // The data read was exactly whole CR LF lines up to the physical end, so an appended
  // line becomes one more line of the scan. Anything else (a Ctrl-Z, a lone CR or LF, a
  // last line without its end, NULs) makes the file be read again after an append.
  bool whole_lines_ = false;
  int loads_ = 0;
};

}  // namespace quillar
