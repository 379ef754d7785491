#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_fs.h"
#include "platform/interfaces/output_sink.h"
#include "platform/shell/dir_switches.h"

namespace quillar {

// DIR as a pipeline: parse the switches (dir_switches.h), collect a directory's entries,
// filter them by pattern and attributes, sort them (stable) and render the DOS layout.

/// The DOS pattern DIR uses for a name: "*.*" for none, "NAME.*" for a name without point.
std::string DirPattern(std::string_view name);

/// Whether DIR shows an entry: it matches the pattern ("." and ".." match any) and the
/// attribute switch. Without /A, hidden and system entries are left out; non-regular host
/// files (devices, sockets) count as system.
bool DirShows(const DosDirEntry& entry, std::string_view pattern,
              const DirAttributeFilter& attributes);

/// What a listing line shows of one entry, its names viewed where they are kept.
struct DirEntryView {
  DirEntryView() = default;
  DirEntryView(const DosDirEntry& entry)  // NOLINT: any entry can be viewed
      : name(entry.name),
        host_name(entry.host_name),
        is_directory(entry.is_directory),
        is_regular(entry.is_regular),
        read_only(entry.read_only),
        hidden(entry.hidden),
        size(entry.size),
        modified(entry.modified) {}

  std::string_view name;
  std::string_view host_name;
  bool is_directory = false;
  bool is_regular = false;
  bool read_only = false;
  bool hidden = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
};

/// "54,645": digits grouped in threes with ",".
std::string GroupDigits(std::uint64_t value);

/// One entry in the DOS layout, without line end: name in columns 1-8, extension in 10-12,
/// the size ending in column 26 (or "<DIR>" from column 14), the date MM-DD-YY in 29-36
/// (local time), then the time as "12:05p". A size too wide pushes the rest to the right.
std::string FormatDirLine(const DirEntryView& entry, bool lower);

/// An entry for /W: "NAME.EXT" or "[NAME]".
std::string FormatWideName(const DirEntryView& entry, bool lower);

/// An entry for /B: "NAME.EXT", or "NAME" without extension.
std::string FormatBareName(const DirEntryView& entry, bool lower);

/// The summary line "        2 file(s)         59,530 bytes".
std::string FormatFileCount(std::uint64_t files, std::uint64_t bytes);

/// The line "                      12,345,678 bytes free".
std::string FormatBytesFree(std::uint64_t bytes);

/// What one directory of a listing shows: its entries, filtered and sorted, "." and ".."
/// included. 24 bytes an entry and one buffer for the names (a host name only where it is
/// spelled otherwise than the DOS name), since a directory may hold tens of thousands.
class DirSection {
 public:
  explicit DirSection(std::string dos_directory, const std::vector<DosDirEntry>& entries = {});

  /// "C:\SRV\ZIPS"
  const std::string& dos_directory() const { return dos_directory_; }
  /// Room for `entries` more entries with `name_bytes` of names (each DOS name, and each
  /// host name spelled otherwise), made at once.
  void Reserve(std::size_t entries, std::size_t name_bytes);
  void Add(const DosDirEntry& entry);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  /// The entry at a position; its names stay valid while the section is not added to.
  DirEntryView operator[](std::size_t i) const;
  /// Stable sort by the /O keys in the order given.
  void Sort(const std::vector<DirSort>& order);

 private:
  struct Entry {
    std::uint64_t size;
    std::int64_t modified;
    std::uint32_t offset;       ///< of the DOS name in `names_`; the host name follows it
    std::uint16_t host_length;  ///< 0: spelled as the DOS name
    std::uint8_t name_length;
    std::uint8_t flags;
  };
  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(names_).substr(entry.offset, entry.name_length);
  }

  std::string dos_directory_;
  std::string names_;
  std::vector<Entry> entries_;
};

/// Writes the sections of a listing to `out` a few thousand lines at a time, lines ending in
/// CR LF: the volume header, each section with its "Directory of" line, its entries and
/// summary, "File not found" when nothing matched, and the bytes free. /B gives the names
/// only. With /H each entry's line (not the wide layout's) is followed by two blanks and its
/// host name.
void RenderDirListing(OutputSink& out, char drive, std::string_view serial,
                      const std::vector<DirSection>& sections, const DirOptions& options,
                      std::uint64_t bytes_free);

}  // namespace quillar
