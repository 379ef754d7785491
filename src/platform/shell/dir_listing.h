#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_fs.h"
#include "platform/shell/dir_switches.h"

namespace quillar {

// DIR as a pipeline: parse the switches (dir_switches.h), collect a directory's entries,
// filter them by pattern and attributes, sort them (stable) and render the DOS layout.

/// The DOS pattern DIR uses for a name: "*.*" for none, "NAME.*" for a name without point.
std::string DirPattern(std::string_view name);

/// Keeps the entries that match the pattern and the attribute switch, in their order. Without
/// /A, hidden and system entries are left out; non-regular host files (devices, sockets)
/// count as system. In place, since a directory may hold tens of thousands of entries.
void FilterDirEntries(std::vector<DosDirEntry>& entries, std::string_view pattern,
                      const DirAttributeFilter& attributes);

/// Stable sort by the /O keys in the order given.
void SortDirEntries(std::vector<DosDirEntry>& entries, const std::vector<DirSort>& order);

/// "54,645": digits grouped in threes with ",".
std::string GroupDigits(std::uint64_t value);

/// One entry in the DOS layout, without line end: name in columns 1-8, extension in 10-12,
/// the size ending in column 26 (or "<DIR>" from column 14), the date MM-DD-YY in 29-36
/// (local time), then the time as "12:05p". A size too wide pushes the rest to the right.
std::string FormatDirLine(const DosDirEntry& entry, bool lower);

/// An entry for /W: "NAME.EXT" or "[NAME]".
std::string FormatWideName(const DosDirEntry& entry, bool lower);

/// An entry for /B: "NAME.EXT", or "NAME" without extension.
std::string FormatBareName(const DosDirEntry& entry, bool lower);

/// The summary line "        2 file(s)         59,530 bytes".
std::string FormatFileCount(std::uint64_t files, std::uint64_t bytes);

/// The line "                      12,345,678 bytes free".
std::string FormatBytesFree(std::uint64_t bytes);

/// What one directory of a listing shows.
struct DirSection {
  std::string dos_directory;         ///< "C:\SRV\ZIPS"
  std::vector<DosDirEntry> entries;  ///< filtered and sorted, "." and ".." included
};

/// Renders the sections of a listing, lines ending in CR LF: the volume header, each section
/// with its "Directory of" line, its entries and summary, "File not found" when nothing
/// matched, and the bytes free. /B gives the names only. With /H each entry's line (not the
/// wide layout's) is followed by two blanks and its host name.
std::string RenderDirListing(char drive, std::string_view serial,
                             const std::vector<DirSection>& sections, const DirOptions& options,
                             std::uint64_t bytes_free);

}  // namespace quillar
