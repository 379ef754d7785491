#include "scan/listing_line.h"

#include <algorithm>
#include <array>

#include "platform/dos/ascii.h"
#include "platform/interfaces/failure.h"

namespace quillar {
namespace {

// The program's own files in the current directory: never handled as archives.
constexpr std::array<std::string_view, 7> kOwnFiles = {
    kConfigFile, kAnswerFile, kFileList, kIndexFile, kListingFile, kTestBatch, kDescriptionFile};

bool IsFileLine(std::string_view line) {
  if (line.size() <= 1) return false;
  if (line[0] == ' ' || line[0] == '.') return false;
  if (line.substr(0, 12) == "Directory of") return false;
  if (line.substr(0, 5) == "Total") return false;
  return line.size() > 14 && line[13] != '<';
}

// Columns from..from+width-1 (counted from 1), as far as the line reaches.
std::string Columns(std::string_view line, std::size_t from, std::size_t width) {
  if (line.size() < from) return "";
  return std::string(line.substr(from - 1, width));
}

// Each "," becomes a blank at the front, so the digits stay right-aligned in the same width;
// then the first character goes. An empty raw size (a line of 15 to 17 characters) stays empty.
std::string SizeFrom(std::string_view raw) {
  std::string size;
  for (char c : raw) {
    if (c == ',') {
      size.insert(size.begin(), ' ');
    } else {
      size += c;
    }
  }
  if (!size.empty()) size.erase(0, 1);
  return size;
}

bool IsOwnFile(std::string_view name) {
  std::string trimmed(name);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  return std::find(kOwnFiles.begin(), kOwnFiles.end(), ToUpperAscii(trimmed)) != kOwnFiles.end();
}

}  // namespace

std::optional<ArchiveEntry> ParseEntry(std::string_view line, std::string_view scan_path) {
  if (!IsFileLine(line)) return std::nullopt;
  ArchiveEntry entry;
  std::string raw_name = Columns(line, 1, 8);
  std::erase(raw_name, ' ');
  entry.Extension = Columns(line, 10, 3);
  entry.Name = raw_name + "." + entry.Extension;
  entry.Size = SizeFrom(Columns(line, 18, 9));
  entry.Date = Columns(line, 29, 8);
  entry.FullPath = std::string(scan_path) + "\\" + entry.Name;
  return entry;
}

Step ParseListingLine(RunState& state) {
  std::optional<ArchiveEntry> entry = ParseEntry(state.listing_line, state.ScanPath);
  if (entry && IsOwnFile(entry->Name)) {
    if (!state.scan_is_current_directory) {
      try {
        state.scan_is_current_directory = state.platform.IsCurrentDirectory(state.ScanPath);
      } catch (const Failure&) {
        // Unknown: passing such a file over loses nothing, handling it might.
        state.scan_is_current_directory = true;
      }
    }
    // Scanning the current directory lists QUIL.CFG, FILE.LST and the rest; handled as
    // archives they would be moved away or taken for duplicates of themselves.
    if (*state.scan_is_current_directory) entry.reset();
  }
  if (!entry) {
    state.finish_from = FinishFrom::NotArchive;
    return Step::FinishArchive;
  }
  state.entry = std::move(*entry);
  return Step::CheckDuplicate;
}

}  // namespace quillar
