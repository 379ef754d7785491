#include "platform/shell/dir_listing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/dos/ascii.h"
#include "platform/dos/dos_names.h"
#include "platform/interfaces/output_sink.h"
#include "platform/shell/command_line.h"

namespace quillar {
namespace {

struct NameParts {
  std::string name;
  std::string extension;
};

NameParts SplitName(std::string_view dos_name) {
  if (dos_name == "." || dos_name == "..") return {std::string(dos_name), ""};
  std::size_t point = dos_name.rfind('.');
  if (point == std::string_view::npos) return {std::string(dos_name), ""};
  return {std::string(dos_name.substr(0, point)), std::string(dos_name.substr(point + 1))};
}

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

bool IsSystem(const DosDirEntry& entry) { return !entry.is_directory && !entry.is_regular; }

bool Passes(std::optional<bool> wanted, bool actual) { return !wanted || *wanted == actual; }

int CompareKey(const DosDirEntry& a, const DosDirEntry& b, DirSortKey key) {
  auto three_way = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (key) {
    case DirSortKey::kName: {
      NameParts pa = SplitName(a.name), pb = SplitName(b.name);
      int by_name = three_way(pa.name, pb.name);
      return by_name != 0 ? by_name : three_way(pa.extension, pb.extension);
    }
    case DirSortKey::kExtension:
      return three_way(SplitName(a.name).extension, SplitName(b.name).extension);
    case DirSortKey::kSize:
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
  if (localtime_r(&t, &local) == nullptr) return "00-00-00   0:00a";
  int hour = local.tm_hour % 12;
  if (hour == 0) hour = 12;
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
  return text;
}

// What /H adds to an entry's line: two blanks and the host name; nothing for "." and "..".
std::string HostNameColumn(const DosDirEntry& entry, const DirOptions& options) {
  if (!options.host_names || entry.name == "." || entry.name == "..") return "";
  return "  " + entry.host_name;
}

}  // namespace

std::string DirPattern(std::string_view name) {
  if (name.empty()) return "*.*";
  std::string pattern(name);
  if (pattern.front() == '.') pattern.insert(0, "*");
  if (pattern.find('.') == std::string::npos) pattern += ".*";
  return pattern;
}

void FilterDirEntries(std::vector<DosDirEntry>& entries, std::string_view pattern,
                      const DirAttributeFilter& attributes) {
  std::erase_if(entries, [&](const DosDirEntry& entry) {
    bool dots = entry.name == "." || entry.name == "..";
    if (!dots && !MatchesDosPattern(pattern, entry.name)) return true;
    bool system = IsSystem(entry);
    // As in DOS, hidden and system entries show only when the switch asks for them: /A, or
    // /AH or /AS (then filtered as below). Everything else that DIR lists (the run's
    // listing among them) is what MOVE, COPY and DEL can take.
    if (!attributes.all && !attributes.system && !attributes.hidden && (system || entry.hidden)) {
      return true;
    }
    return !Passes(attributes.directory, entry.is_directory) ||
           !Passes(attributes.read_only, entry.read_only) ||
           !Passes(attributes.hidden, entry.hidden) || !Passes(attributes.system, system) ||
           !Passes(attributes.archive, entry.is_regular && !entry.is_directory);
  });
}

void SortDirEntries(std::vector<DosDirEntry>& entries, const std::vector<DirSort>& order) {
  if (order.empty()) return;
  std::stable_sort(entries.begin(), entries.end(),
                   [&order](const DosDirEntry& a, const DosDirEntry& b) {
                     for (const DirSort& sort : order) {
                       int c = CompareKey(a, b, sort.key);
                       if (c != 0) return sort.reverse ? c > 0 : c < 0;
                     }
                     return false;
                   });
}

std::string GroupDigits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string FormatDirLine(const DosDirEntry& entry, bool lower) {
  NameParts parts = SplitName(entry.name);
  std::string line = PadRight(parts.name, 8) + " " + PadRight(parts.extension, 3);
  if (lower) line = ToLowerAscii(line);
  if (entry.is_directory) {
    line += " <DIR>        ";
  } else {
    line += PadLeft(GroupDigits(entry.size), 14);
  }
  line += "  " + FormatDateTime(entry.modified);
  return line;
}

std::string FormatWideName(const DosDirEntry& entry, bool lower) {
  std::string name = FormatBareName(entry, lower);
  return entry.is_directory ? "[" + name + "]" : name;
}

std::string FormatBareName(const DosDirEntry& entry, bool lower) {
  return lower ? ToLowerAscii(entry.name) : entry.name;
}

std::string FormatFileCount(std::uint64_t files, std::uint64_t bytes) {
  return PadLeft(std::to_string(files), 9) + " file(s) " + PadLeft(GroupDigits(bytes), 14) +
         " bytes";
}

std::string FormatBytesFree(std::uint64_t bytes) {
  return PadLeft(GroupDigits(bytes), 32) + " bytes free";
}

std::string RenderDirListing(char drive, std::string_view serial,
                             const std::vector<DirSection>& sections, const DirOptions& options,
                             std::uint64_t bytes_free) {
  std::string out;
  // One line an entry, about 41 characters (more with host names): reserved at once, since a
  // listing of a large collection would otherwise grow to twice its size while it is made.
  std::size_t lines = 8;
  for (const DirSection& section : sections) lines += section.entries.size() + 4;
  out.reserve(lines * (options.host_names ? 64 : 44));
  auto line = [&out](std::string_view text) {
    out += text;
    out += kLineEnd;
  };
  bool any = false;
  for (const DirSection& section : sections) any = any || !section.entries.empty();
  if (options.bare) {
    for (const DirSection& section : sections) {
      for (const DosDirEntry& entry : section.entries) {
        if (entry.name == "." || entry.name == "..") continue;
        std::string name = FormatBareName(entry, options.lower);
        if (options.recurse) {
          std::string prefix = section.dos_directory;
          if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
          name = (options.lower ? ToLowerAscii(prefix) : prefix) + name;
        }
        line(name + HostNameColumn(entry, options));
      }
    }
    if (!any) line("File not found");
    return out;
  }
  line(std::string(" Volume in drive ") + drive + " has no label");
  if (!serial.empty()) line(" Volume Serial Number is " + std::string(serial));
  if (!any) {
    if (!options.recurse && !sections.empty()) {
      line(" Directory of " + sections.front().dos_directory);
      line("");
    }
    line("File not found");
    return out;
  }
  std::uint64_t total_files = 0, total_bytes = 0;
  for (const DirSection& section : sections) {
    if (section.entries.empty() && options.recurse) continue;
    line(" Directory of " + section.dos_directory);
    line("");
    std::uint64_t files = 0, bytes = 0;
    std::string wide_row;
    int in_row = 0;
    for (const DosDirEntry& entry : section.entries) {
      if (!entry.is_directory) {
        ++files;
        bytes += entry.size;
      }
      if (!options.wide) {
        line(FormatDirLine(entry, options.lower) + HostNameColumn(entry, options));
        continue;
      }
      wide_row += PadRight(FormatWideName(entry, options.lower), 16);
      if (++in_row == 5) {
        line(TrimBlanks(wide_row));
        wide_row.clear();
        in_row = 0;
      }
    }
    if (in_row > 0) line(TrimBlanks(wide_row));
    line(FormatFileCount(files, bytes));
    if (options.recurse) line("");
    total_files += files;
    total_bytes += bytes;
  }
  if (options.recurse) {
    line("     Total files listed:");
    line(FormatFileCount(total_files, total_bytes));
  }
  line(FormatBytesFree(bytes_free));
  return out;
}

}  // namespace quillar
