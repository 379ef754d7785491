/*
 * Turns directory entries into the text of a DOS listing. Entries that pass DirShows are packed
 * into a DirSection, one for each directory, which can then be sorted and is read back through
 * views into its name buffer. RenderDirListing takes the finished sections and writes them through
 * a PieceWriter, either as bare names or as full sections with headers and sums. Sorting belongs
 * after the last Add, since a later entry is simply appended. The Format functions each build one
 * line or cell and hold no state, so the column layout rests on their widths agreeing.
 */
#include "platform/shell/dir_listing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/dos/ascii.h"
#include "platform/dos/dos_names.h"
#include "platform/interfaces/failure.h"
#include "platform/interfaces/output_sink.h"
#include "platform/shell/command_line.h"

namespace quillar {
namespace {

// What a section keeps of an entry's kind and attributes, in one byte.
enum EntryFlag : std::uint8_t {
  // The values are separate bits that can be combined: a regular file that is read-only and hidden
  // is stored as 2 + 4 + 8 = 14. An entry with neither of the first two bits is what IsSystem
  // calls a system entry.
  kDirectory = 1,
  kRegular = 2,
  kReadOnly = 4,
  kHidden = 8,
};

// Both parts are views into the name that was split and last no longer than it does.
struct NameParts {
  std::string_view name;
  std::string_view extension;
};

NameParts SplitName(std::string_view dos_name) {
  // Kept whole, because splitting at the last point would turn "." into an empty name and ".."
  // into ".".
  if (dos_name == "." || dos_name == "..") return {dos_name, ""};
  std::size_t point = dos_name.rfind('.');
  if (point == std::string_view::npos) return {dos_name, ""};
  return {dos_name.substr(0, point), dos_name.substr(point + 1)};
}

// Neither padding function cuts: text already at or over the width is returned unchanged, so a
// long value shifts the line and is not lost.
std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

bool IsSystem(const DirEntryView& entry) { return !entry.is_directory && !entry.is_regular; }

// An unset filter lets both values through, while a set one must match exactly: wanted false
// rejects an entry that has the attribute.
bool Passes(std::optional<bool> wanted, bool actual) { return !wanted || *wanted == actual; }

// Returns a negative number, zero or a positive number for one key. Reversing and falling through
// to the next key are left to Sort.
int CompareKey(const DirEntryView& a, const DirEntryView& b, DirSortKey key) {
  auto three_way = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (key) {
    case DirSortKey::kName: {
      // Name and extension are compared separately, since "-" sorts before "." in ASCII. Comparing
      // whole strings would put A-B.TXT ahead of A.TXT, whereas here "A" comes before "A-B".
      NameParts pa = SplitName(a.name), pb = SplitName(b.name);
      int by_name = three_way(pa.name, pb.name);
      return by_name != 0 ? by_name : three_way(pa.extension, pb.extension);
    }
    case DirSortKey::kExtension:
      return three_way(SplitName(a.name).extension, SplitName(b.name).extension);
    case DirSortKey::kSize:
      // Directories count as size 0, so whatever size the host reports for them does not affect
      // the order.
      return three_way(a.is_directory ? 0 : a.size, b.is_directory ? 0 : b.size);
    case DirSortKey::kDate:
      return three_way(a.modified, b.modified);
    case DirSortKey::kDirectoriesFirst:
      return three_way(a.is_directory ? 0 : 1, b.is_directory ? 0 : 1);
  }
  return 0;
}

std::string FormatDateTime(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The fallback is 16 characters wide, like the normal result, so the columns after it stay in
  // line.
  if (localtime_r(&t, &local) == nullptr) return "00-00-00   0:00a";
  // Converts to the 12-hour clock: hour 0 becomes 12 with "a", hour 12 stays 12 with "p", and
  // 13:05 shows as " 1:05p".
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the remainder: a tm_year of 124
  // prints as 24.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
  return text;
}

// What /H adds to an entry's line: two blanks and the host name; nothing for "." and "..".
std::string HostNameColumn(const DirEntryView& entry, const DirOptions& options) {
  if (!options.host_names || entry.name == "." || entry.name == "..") return "";
  return "  " + std::string(entry.host_name);
}

}  // namespace

std::string DirPattern(std::string_view name) {
  if (name.empty()) return "*.*";
  std::string pattern(name);
  // A name that starts with a point is taken as an extension: ".TXT" becomes "*.TXT". This runs
  // before the test for a missing point, which then leaves such a name alone.
  if (pattern.front() == '.') pattern.insert(0, "*");
  if (pattern.find('.') == std::string::npos) pattern += ".*";
  return pattern;
}

bool DirShows(const DosDirEntry& dos_entry, std::string_view pattern,
              const DirAttributeFilter& attributes) {
  const DirEntryView entry(dos_entry);
  bool dots = entry.name == "." || entry.name == "..";
  // "." and ".." skip only the pattern; the attribute tests below still apply to them, so /A-D
  // removes them.
  if (!dots && !MatchesDosPattern(pattern, entry.name)) return false;
  bool system = IsSystem(entry);
  // As in DOS, hidden and system entries show only when the switch asks for them: /A, or
  // /AH or /AS (then filtered as below). Everything else that DIR lists (the run's
  // listing among them) is what MOVE, COPY and DEL can take.
  if (!attributes.all && !attributes.system && !attributes.hidden && (system || entry.hidden)) {
    return false;
  }
  // All the filters must pass together. No archive bit is stored, so each regular file stands as
  // having it: /AA leaves just the regular files.
  return Passes(attributes.directory, entry.is_directory) &&
         Passes(attributes.read_only, entry.read_only) && Passes(attributes.hidden, entry.hidden) &&
         Passes(attributes.system, system) &&
         Passes(attributes.archive, entry.is_regular && !entry.is_directory);
}

DirSection::DirSection(std::string dos_directory, const std::vector<DosDirEntry>& entries)
    : dos_directory_(std::move(dos_directory)) {
  for (const DosDirEntry& entry : entries) Add(entry);
}

void DirSection::Reserve(std::size_t entries, std::size_t name_bytes) {
  // The standard reserve takes a total, not an increase, so the present size is added to make room
  // for further entries.
  entries_.reserve(entries_.size() + entries);
  names_.reserve(names_.size() + name_bytes);
}

void DirSection::Add(const DosDirEntry& entry) {
  // A host name spelled exactly like the DOS name is not stored again. "A.TXT" takes 5 bytes when
  // the host has the same spelling and 10 when it has "a.txt".
  const bool same = entry.host_name == entry.name;
  const std::size_t added = entry.name.size() + (same ? 0 : entry.host_name.size());
  // DOS names have at most 12 characters, host names at most a few hundred bytes.
  if (entry.name.size() > UINT8_MAX || entry.host_name.size() > UINT16_MAX ||
      names_.size() + added > UINT32_MAX) {
    throw OutOfMemory("cannot list " + entry.host_name + " in " + dos_directory_);
  }
  Entry kept{};
  kept.size = entry.size;
  kept.modified = entry.modified;
  // Taken before the names are appended, so it points at the first byte of this entry's DOS name.
  kept.offset = static_cast<std::uint32_t>(names_.size());
  kept.name_length = static_cast<std::uint8_t>(entry.name.size());
  kept.host_length = static_cast<std::uint16_t>(same ? 0 : entry.host_name.size());
  kept.flags = static_cast<std::uint8_t>(
      (entry.is_directory ? kDirectory : 0) | (entry.is_regular ? kRegular : 0) |
      (entry.read_only ? kReadOnly : 0) | (entry.hidden ? kHidden : 0));
  names_ += entry.name;
  if (!same) names_ += entry.host_name;
  entries_.push_back(kept);
}

// The index is not checked, so it must be below size().
DirEntryView DirSection::operator[](std::size_t i) const {
  const Entry& entry = entries_[i];
  DirEntryView view;
  view.name = NameOf(entry);
  // The host name begins right after the DOS name: with offset 10 and a name of 5 bytes it starts
  // at 15. A stored length of 0 means that the DOS name serves for both.
  view.host_name =
      entry.host_length == 0
          ? view.name
          : std::string_view(names_).substr(entry.offset + entry.name_length, entry.host_length);
  view.is_directory = (entry.flags & kDirectory) != 0;
  view.is_regular = (entry.flags & kRegular) != 0;
  view.read_only = (entry.flags & kReadOnly) != 0;
  view.hidden = (entry.flags & kHidden) != 0;
  view.size = entry.size;
  view.modified = entry.modified;
  return view;
}

void DirSection::Sort(const std::vector<DirSort>& order) {
  // With no keys the entries stay in the order in which they were added.
  if (order.empty()) return;
  // Only the keys are compared: names, sizes, times and the directory flag.
  auto view = [this](const Entry& entry) {
    // The fields not set here keep their defaults, so a new sort key that uses another field must
    // have it filled in here too.
    DirEntryView v;
    v.name = NameOf(entry);
    v.is_directory = (entry.flags & kDirectory) != 0;
    v.size = entry.size;
    v.modified = entry.modified;
    return v;
  };
  auto before = [&order, &view](const Entry& a, const Entry& b) {
    const DirEntryView x = view(a), y = view(b);
    // The first key that tells the two apart decides, and reverse turns only its own key. With
    // /OG-S directories come first and files follow from largest to smallest.
    for (const DirSort& sort : order) {
      int c = CompareKey(x, y, sort.key);
      if (c != 0) return sort.reverse ? c > 0 : c < 0;
    }
    // Entries equal in all keys must compare as false both ways, as the standard sorts require;
    // the stable sort then keeps their earlier order.
    return false;
  };
  // Entries come in the order of their DOS names, which /ON mostly keeps: a sorted section
  // is left as it is, without the sort's buffer of half its size.
  if (std::is_sorted(entries_.begin(), entries_.end(), before)) return;
  // Only the fixed-size records move. The name buffer stays as it is, because each record carries
  // its own offset.
  std::stable_sort(entries_.begin(), entries_.end(), before);
}

std::string GroupDigits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits still to come is a multiple of three. For 54645
    // that is at i = 2, with 3 digits left, giving "54,645"; the test i > 0 prevents a leading
    // comma in "123".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string FormatDirLine(const DirEntryView& entry, bool lower) {
  NameParts parts = SplitName(entry.name);
  std::string line =
      PadRight(std::string(parts.name), 8) + " " + PadRight(std::string(parts.extension), 3);
  // Done before the size column is added, so "<DIR>" stays in capitals under /L.
  if (lower) line = ToLowerAscii(line);
  if (entry.is_directory) {
    // This text is 14 characters long, the same as the padded size below, so the date starts in
    // the same column for directories and files.
    line += " <DIR>        ";
  } else {
    line += PadLeft(GroupDigits(entry.size), 14);
  }
  line += "  " + FormatDateTime(entry.modified);
  return line;
}

std::string FormatWideName(const DirEntryView& entry, bool lower) {
  std::string name = FormatBareName(entry, lower);
  // The brackets add two characters, so a full 12-character name takes 14 and still fits the
  // 16-character cell of the wide layout.
  return entry.is_directory ? "[" + name + "]" : name;
}

std::string FormatBareName(const DirEntryView& entry, bool lower) {
  return lower ? ToLowerAscii(entry.name) : std::string(entry.name);
}

std::string FormatFileCount(std::uint64_t files, std::uint64_t bytes) {
  // 9 for the count, 9 for the label and 14 for the size make 32, the width used in
  // FormatBytesFree, so the two byte figures end in the same column.
  return PadLeft(std::to_string(files), 9) + " file(s) " + PadLeft(GroupDigits(bytes), 14) +
         " bytes";
}

std::string FormatBytesFree(std::uint64_t bytes) {
  return PadLeft(GroupDigits(bytes), 32) + " bytes free";
}

namespace {

// Lines gathered and written out a piece at a time: the listing of a large collection is
// never held whole. Pieces end at line ends.
class PieceWriter {
 public:
  // A piece is flushed only after the line that fills it, so it can exceed kPiece by part of a
  // line. The extra 512 bytes hold that overshoot for ordinary lines without growing the buffer.
  explicit PieceWriter(OutputSink& out) : out_(out) { piece_.reserve(kPiece + 512); }
  void Line(std::string_view text) {
    piece_ += text;
    piece_ += kLineEnd;
    if (piece_.size() >= kPiece) Flush();
  }
  // Must be called after the last line, since nothing writes the remainder when the object is
  // destroyed.
  void Flush() {
    if (!piece_.empty()) out_.Write(piece_);
    piece_.clear();
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  OutputSink& out_;
  std::string piece_;
};

void RenderBare(PieceWriter& out, const std::vector<DirSection>& sections,
                const DirOptions& options, bool any) {
  for (const DirSection& section : sections) {
    std::string prefix;
    // Under /S a bare name would not say where it belongs, so each line gets its directory in
    // front. "C:\SRV" gains a backslash, while a root such as "C:\" already has one.
    if (options.recurse) {
      prefix = section.dos_directory();
      if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
      if (options.lower) prefix = ToLowerAscii(prefix);
    }
    for (std::size_t i = 0; i < section.size(); ++i) {
      const DirEntryView entry = section[i];
      if (entry.name == "." || entry.name == "..") continue;
      out.Line(prefix + FormatBareName(entry, options.lower) + HostNameColumn(entry, options));
    }
  }
  if (!any) out.Line("File not found");
}

void RenderSections(PieceWriter& out, const std::vector<DirSection>& sections,
                    const DirOptions& options, std::uint64_t bytes_free) {
  std::uint64_t total_files = 0, total_bytes = 0;
  for (const DirSection& section : sections) {
    // Under /S, directories without a match are passed over so that they do not fill the listing
    // with empty headers.
    if (section.empty() && options.recurse) continue;
    out.Line(" Directory of " + section.dos_directory());
    out.Line("");
    std::uint64_t files = 0, bytes = 0;
    std::string wide_row;
    int in_row = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
      const DirEntryView entry = section[i];
      // Directories are listed but count in neither the number of files nor the bytes.
      if (!entry.is_directory) {
        ++files;
        bytes += entry.size;
      }
      if (!options.wide) {
        out.Line(FormatDirLine(entry, options.lower) + HostNameColumn(entry, options));
        continue;
      }
      wide_row += PadRight(FormatWideName(entry, options.lower), 16);
      // Five cells of 16 characters fill an 80-column line.
      if (++in_row == 5) {
        out.Line(TrimBlanks(wide_row));
        wide_row.clear();
        in_row = 0;
      }
    }
    // Writes the last, partly filled row: seven entries give one row of five and one of two. When
    // the count divides evenly by five there is nothing left to write.
    if (in_row > 0) out.Line(TrimBlanks(wide_row));
    out.Line(FormatFileCount(files, bytes));
    if (options.recurse) out.Line("");
    total_files += files;
    total_bytes += bytes;
  }
  if (options.recurse) {
    out.Line("     Total files listed:");
    out.Line(FormatFileCount(total_files, total_bytes));
  }
  out.Line(FormatBytesFree(bytes_free));
}

}  // namespace

void RenderDirListing(OutputSink& sink, char drive, std::string_view serial,
                      const std::vector<DirSection>& sections, const DirOptions& options,
                      std::uint64_t bytes_free) {
  PieceWriter out(sink);
  bool any = false;
  // Worked out before any output, because both layouts need to know whether the whole listing is
  // empty.
  for (const DirSection& section : sections) any = any || !section.empty();
  if (options.bare) {
    RenderBare(out, sections, options, any);
  } else {
    out.Line(std::string(" Volume in drive ") + drive + " has no label");
    if (!serial.empty()) out.Line(" Volume Serial Number is " + std::string(serial));
    if (!any) {
      // An empty listing still names the directory that was searched, but not under /S, where many
      // were searched and no single one fits.
      if (!options.recurse && !sections.empty()) {
        out.Line(" Directory of " + sections.front().dos_directory());
        out.Line("");
      }
      out.Line("File not found");
    } else {
      RenderSections(out, sections, options, bytes_free);
    }
  }
  // Sends what is left below the piece size. Without it a short listing would never reach the
  // sink, as it may not fill even one piece.
  out.Flush();
}

}  // namespace quillar
