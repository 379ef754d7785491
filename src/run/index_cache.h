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

#include "platform/platform.h"
#include "run/channels.h"
#include "run/listed_identities.h"
#include "run/work_files.h"

namespace quillar {

/// The lines of FILE.IDX as a count per line. A lookup gives what a scan of every line
/// would find: how many lines equal the name exactly, case and trailing blanks included.
/// Each different line is kept once, with its count, in blocks of 1 MiB filled one after
/// the other; an open-addressing table holds each line's place in them beside a part of its
/// hash, so that a probe reads no line but the one it finds. A million names of an 8.3 index
/// take about 36 MiB, and the blocks never move.
class IndexLines {
 public:
  IndexLines() = default;
  IndexLines(const IndexLines&) = delete;
  IndexLines& operator=(const IndexLines&) = delete;

  /// Forgets every line.
  void Clear();
  /// Makes room for about `lines` different lines.
  void Reserve(std::size_t lines);
  /// Adds one line as read.
  void Add(std::string_view line) { Add(line, Hash(line)); }
  /// As `Add`, with the line's `Hash`.
  void Add(std::string_view line, std::uint32_t hash);
  /// Asks the processor to fetch the slot where a line of this hash goes: adding many lines
  /// waits on memory for each unless their slots are fetched a few lines ahead.
  void Prefetch(std::uint32_t hash) const;
  static std::uint32_t Hash(std::string_view line);
  /// How many added lines equal `name` byte for byte.
  int Count(std::string_view name) const;
  /// Holds `line` with a count of none, unless it is held already.
  void Track(std::string_view line);
  /// Counts `line` once more when it is held; false, adding nothing, when it is not.
  bool CountIfHeld(std::string_view line) { return CountIfHeld(line, Hash(line)); }
  /// As `CountIfHeld`, with the line's `Hash`.
  bool CountIfHeld(std::string_view line, std::uint32_t hash);
  /// True when `line` is held, be it with a count of none.
  bool Holds(std::string_view line) const;
  /// How many different lines were added.
  std::size_t distinct() const { return distinct_; }

 private:
  static constexpr std::size_t kBlockShift = 20;  // blocks of 1 MiB
  // The slot that holds `line`, or the empty slot where it would go.
  std::size_t Slot(std::string_view line, std::uint32_t hash) const;
  // The line stored at a place, and its count.
  std::string_view LineAt(std::uint32_t place) const;
  void CountOneMore(std::uint32_t place);
  const char* RecordAt(std::uint32_t place) const;
  std::uint32_t Store(std::string_view line, std::uint32_t count);
  // Makes room for one more line.
  void Grow();
  void Rehash(std::size_t slots);

  // Records of [length, count, bytes], 4-byte aligned, never across blocks; a line longer
  // than a block gets a block of its own.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;       // bytes used in the last block
  std::size_t last_size_ = 0;  // size of the last block
  // Hash part (high 32 bits) and place + 1 (low 32 bits; 0: empty). A place is the block
  // number times 2^18 plus the record's offset in it in units of 4 bytes.
  std::vector<std::uint64_t> slots_;
  std::size_t distinct_ = 0;
  // One bit for each value of a hash's top 16 bits, set for every line held: most lines
  // that are not held are told so by one bit, without a probe of the table. A few thousand
  // lines set a few per cent of the bits.
  std::array<std::uint64_t, 1024> filter_{};
  void Mark(std::uint32_t hash) { filter_[hash >> 22] |= std::uint64_t{1} << ((hash >> 16) & 63); }
  bool Marked(std::uint32_t hash) const { return (filter_[hash >> 22] >> ((hash >> 16) & 63)) & 1; }
};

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

  /// How many lines of FILE.IDX equal `name`; reads the file first when it changed.
  /// Throws `Failure` when FILE.IDX is missing or cannot be read; channel 4 may then be
  /// left open, and the copy is read afresh at the next lookup.
  int Lookup(Platform& platform, const std::string& name);

  /// Appends `name` as one line to FILE.IDX (channel 4: close, open to append, write,
  /// close) and to the copy. Throws `Failure` when the append fails; the copy is then read
  /// afresh at the next lookup.
  void Append(Platform& platform, const std::string& name);

  /// Puts `name` into the group of names waiting for their records to reach the disk: it
  /// counts in lookups at once, FILE.IDX stays open for appending on channel 4, and nothing
  /// is written to it before `WriteGroup`. The identity of its file (`full_path`) is taken
  /// then too, with those of the whole group. Throws `Failure` as `Append` when FILE.IDX
  /// cannot be opened for appending. A full group is closed (`CloseGroup`) at once, or, while
  /// the group closed before still waits, at the first name after it was written.
  void AddToGroup(Platform& platform, const std::string& name, const std::string& full_path,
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
  void WriteNames(Platform& platform, const std::vector<std::string>& names, bool counted);
  // After a failed group: the copy counted names the file will not hold.
  void DropNames(Platform& platform);

  // The most names that wait for one write of FILE.LST to the disk.
  static constexpr std::size_t kGroupSize = 500;
  std::vector<std::string> group_;
  // The paths of the waiting names' files, identified and recorded after the records and
  // before the names.
  std::vector<std::string> group_paths_;
  ListedIdentities* listed_ = nullptr;
  std::uint64_t group_bytes_ = 0;  // the waiting names with their line ends
  bool group_counted_ = false;     // the copy counts the group's names
  // A group whose records and identities are on their way to the disk.
  struct ClosedGroup {
    std::vector<std::string> names;
    bool counted = false;
    std::uint64_t bytes = 0;  // the names with their line ends
    DiskFlush records = 0;
    DiskFlush identities = 0;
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
