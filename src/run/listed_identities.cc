#include "run/listed_identities.h"

#include <charconv>
#include <cstdint>

namespace quillar {

namespace {

// Reads one decimal number and the blank after it from the front of `text`.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& value) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at == text.data() || at == end || *at != ' ') return false;
  text.remove_prefix(static_cast<std::size_t>(at - text.data()) + 1);
  return true;
}

// Appends the line of one file: its numbers written into a buffer on the stack, then the
// line in one piece, without a string for each number.
void AppendListedLine(std::string& out, std::string_view name, const FileIdentity& identity) {
  constexpr std::size_t kWidth = 21;  // 20 characters take any 64-bit number, then a blank
  char numbers[4 * kWidth];
  char* at = numbers;
  const auto append = [&](auto value) {
    char* end = std::to_chars(at, at + kWidth - 1, value).ptr;
    *end = ' ';
    at = end + 1;
  };
  append(identity.device);
  append(identity.inode);
  append(identity.size);
  append(identity.modified_ns);
  out.append(numbers, at);
  out += name;
}

}  // namespace

std::string FormatListedLine(std::string_view name, const FileIdentity& identity) {
  std::string line;
  AppendListedLine(line, name, identity);
  return line;
}

std::optional<std::pair<std::string, FileIdentity>> ParseListedLine(std::string_view line) {
  FileIdentity identity;
  if (!TakeNumber(line, identity.device) || !TakeNumber(line, identity.inode) ||
      !TakeNumber(line, identity.size) || !TakeNumber(line, identity.modified_ns) || line.empty()) {
    return std::nullopt;
  }
  // A name holds no blank: what follows one is a field of a later version, not read here.
  const std::string_view name = line.substr(0, line.find(' '));
  if (name.empty()) return std::nullopt;
  return std::make_pair(std::string(name), identity);
}

void ListedIdentities::Load(Platform& platform) {
  std::multimap<std::string, FileIdentity> records;
  for (const std::string& line : platform.ReadOwnLines(kListedIdentitiesFile)) {
    // A line that does not read (one cut short by a kill) names no file: it keeps nothing.
    if (auto record = ParseListedLine(line)) records.emplace(std::move(*record));
  }
  records_ = std::move(records);
}

bool ListedIdentities::Holds(Platform& platform, const std::string& name,
                             const FileIdentity& identity) {
  if (!records_) Load(platform);
  for (auto& record : recorded_) records_->emplace(std::move(record));
  recorded_.clear();
  auto [first, last] = records_->equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (it->second == identity) return true;
  }
  return false;
}

void ListedIdentities::Record(Platform& platform, const std::string& name,
                              const FileIdentity& identity) {
  if (!records_) Load(platform);
  platform.AppendOwnLine(kListedIdentitiesFile, FormatListedLine(name, identity));
  recorded_.emplace_back(name, identity);
}

std::string ListedIdentities::Lines(
    const std::vector<std::pair<std::string, FileIdentity>>& records) {
  std::string lines;
  lines.reserve(records.size() * 64);
  for (const auto& [name, identity] : records) {
    if (!lines.empty()) lines += '\n';
    AppendListedLine(lines, name, identity);
  }
  return lines;
}

void ListedIdentities::RecordAll(Platform& platform,
                                 const std::vector<std::pair<std::string, FileIdentity>>& records) {
  if (records.empty()) return;
  if (!records_) Load(platform);
  // The lines go out as one text: the file gets them whole, one after the other.
  platform.AppendOwnLine(kListedIdentitiesFile, Lines(records));
  recorded_.insert(recorded_.end(), records.begin(), records.end());
}

DiskFlush ListedIdentities::StartRecordAll(
    Platform& platform, DiskShortcuts& shortcuts,
    const std::vector<std::pair<std::string, FileIdentity>>& records) {
  if (records.empty()) return 0;
  if (!records_) Load(platform);
  const DiskFlush flush = shortcuts.StartAppendOwnLine(kListedIdentitiesFile, Lines(records));
  recorded_.insert(recorded_.end(), records.begin(), records.end());
  return flush;
}

}  // namespace quillar
