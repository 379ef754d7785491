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

}  // namespace

namespace {

// Appends the line of one file: its numbers written straight into `out`, a group's lines
// without a string for each number.
void AppendListedLine(std::string& out, std::string_view name, const FileIdentity& identity) {
  char number[24];
  const auto append = [&](auto value) {
    const auto [end, error] = std::to_chars(number, number + sizeof number, value);
    (void)error;  // 24 digits take any 64-bit number
    out.append(number, end);
    out += ' ';
  };
  append(identity.device);
  append(identity.inode);
  append(identity.size);
  append(identity.modified_ns);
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
  return std::make_pair(std::string(line), identity);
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
  records_->emplace(name, identity);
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
  for (const auto& [name, identity] : records) records_->emplace(name, identity);
}

DiskFlush ListedIdentities::StartRecordAll(
    Platform& platform, const std::vector<std::pair<std::string, FileIdentity>>& records) {
  if (records.empty()) return 0;
  if (!records_) Load(platform);
  const DiskFlush flush = platform.StartAppendOwnLine(kListedIdentitiesFile, Lines(records));
  for (const auto& [name, identity] : records) records_->emplace(name, identity);
  return flush;
}

}  // namespace quillar
