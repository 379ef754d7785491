#include "run/intent_log.h"

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/interfaces/failure.h"
#include "run/channels.h"
#include "run/listed_identities.h"
#include "run/work_files.h"

namespace quillar {

namespace {

constexpr std::string_view kHeader = "quillar-pending 1";

// The CRC-32 of zlib and ZIP, by libdeflate: the log checks a record and a line of every
// archive, and libdeflate's takes a fraction of zlib's time on a few hundred bytes.
std::uint32_t Crc(std::string_view bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

// The line with its check: a blank, "~" and the CRC-32 of what comes before, in hex.
std::string Checked(std::string line) {
  const std::uint32_t check = Crc(line);
  constexpr char kHex[] = "0123456789abcdef";
  line += " ~";
  for (int shift = 28; shift >= 0; shift -= 4) line += kHex[(check >> shift) & 0xf];
  return line;
}

// Appends a number in decimal and a blank: the entry line is built in one string, since a
// record of every archive is told.
template <typename Number>
void AddField(std::string& line, Number value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 24 digits hold any 64-bit number
  line.append(digits, end);
  line += ' ';
}

// The line without its check; nothing when the check is missing or wrong.
std::optional<std::string_view> Unchecked(std::string_view line) {
  constexpr std::size_t kCheck = 10;  // " ~" and eight hex digits
  if (line.size() < kCheck || line.substr(line.size() - kCheck, 2) != " ~") return std::nullopt;
  const std::string_view body = line.substr(0, line.size() - kCheck);
  std::uint32_t check = 0;
  const std::string_view hex = line.substr(line.size() - 8);
  auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), check, 16);
  if (error != std::errc() || end != hex.data() + hex.size() || check != Crc(body)) {
    return std::nullopt;
  }
  return body;
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    fields.push_back(text.substr(0, blank));
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return fields;
}

template <typename Number>
bool ToNumber(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A name or path the log may hold: what the DOS view can show, nothing a command line reads
// as a redirection, a pipe, a variable or a wildcard.
bool PlainText(std::string_view text, bool path) {
  if (text.empty() || text == "-") return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || c == '<' || c == '>' || c == '|' || c == '%' || c == '*' || c == '?' ||
        c == '"' || byte == 0x7f) {
      return false;
    }
    if (!path && (c == '\\' || c == '/' || c == ':')) return false;
  }
  return true;
}

std::optional<IntentEntry> ParseEntry(const std::vector<std::string_view>& f) {
  if (f.size() < 12 || f[0] != "R") return std::nullopt;
  IntentEntry entry;
  if (!ToNumber(f[1], entry.sequence) || !ToNumber(f[2], entry.offset) ||
      !ToNumber(f[3], entry.length) || !ToNumber(f[4], entry.crc)) {
    return std::nullopt;
  }
  if (f[5] != "-") {
    FileIdentity identity;
    if (!ToNumber(f[5], identity.device) || !ToNumber(f[6], identity.inode) ||
        !ToNumber(f[7], identity.size) || !ToNumber(f[8], identity.modified_ns)) {
      return std::nullopt;
    }
    // The digest of the file's bytes, last where it was taken: a log of an older version, or
    // of a file not hashed, has none.
    if (f.size() > 12 && f[12].starts_with("sha256=")) {
      identity.sha256 = DigestFromHex(f[12].substr(7));
    }
    entry.identity = identity;
  }
  entry.name = f[9];
  entry.path = f[10];
  if (f[11] != "-") entry.copy = f[11];
  if (!PlainText(entry.name, false) || !PlainText(entry.path, true) ||
      (!entry.copy.empty() && !PlainText(entry.copy, true))) {
    return std::nullopt;
  }
  return entry;
}

bool EndsWithName(std::string_view path, std::string_view name) {
  return path.size() > name.size() && path.substr(path.size() - name.size()) == name &&
         (path[path.size() - name.size() - 1] == '\\' ||
          path[path.size() - name.size() - 1] == ':');
}

struct LogRead {
  std::vector<IntentEntry> entries;  // in order, the dropped ones left out
  // For each "N" line: the last sequence it covers and the offset in FILE.IDX.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> names_at;
  bool garbled = false;  // a line that does not read: it and what follows it are not trusted
  bool foreign = false;  // no header of this version
};

LogRead ReadLog(const std::vector<std::string>& lines) {
  LogRead read;
  if (lines.empty()) return read;
  if (lines.front() != kHeader) {
    read.foreign = true;
    return read;
  }
  std::map<std::uint64_t, std::size_t> at;  // sequence -> place in entries
  std::vector<bool> dropped;
  std::uint64_t last = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::optional<std::string_view> body = Unchecked(lines[i]);
    if (!body) {
      read.garbled = true;
      break;
    }
    const std::vector<std::string_view> f = Fields(*body);
    std::uint64_t sequence = 0, offset = 0;
    if (!f.empty() && f[0] == "R") {
      std::optional<IntentEntry> entry = ParseEntry(f);
      if (!entry || entry->sequence <= last) {
        read.garbled = true;
        break;
      }
      last = entry->sequence;
      at[last] = read.entries.size();
      read.entries.push_back(std::move(*entry));
      dropped.push_back(false);
    } else if (f.size() >= 2 && f[0] == "D" && ToNumber(f[1], sequence) && at.count(sequence)) {
      dropped[at[sequence]] = true;
    } else if (f.size() >= 3 && f[0] == "N" && ToNumber(f[1], sequence) && ToNumber(f[2], offset) &&
               sequence <= last &&
               (read.names_at.empty() || read.names_at.back().first < sequence)) {
      read.names_at.emplace_back(sequence, offset);
    } else {
      read.garbled = true;
      break;
    }
  }
  std::vector<IntentEntry> kept;
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(read.entries[i]));
  }
  read.entries = std::move(kept);
  return read;
}

}  // namespace

std::uint32_t RecordCheck(std::string_view bytes) { return Crc(bytes); }

std::uint32_t RecordCheck(const std::vector<std::string>& lines) {
  // The record's bytes in one piece: a CRC of a few hundred bytes at once takes a fraction
  // of one asked line by line and line end by line end.
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return Crc(bytes);
}

std::string CopyDestination(const std::string& dir, const std::string& name) {
  const bool separated =
      !dir.empty() && (dir.back() == '\\' || dir.back() == '/' || dir.back() == ':');
  return dir + (separated ? "" : "\\") + name;
}

std::string FormatEntryLine(const IntentEntry& e) {
  std::string line;
  // Room for the numbers, the digest and the check: the line is built without growing.
  line.reserve(180 + e.name.size() + e.path.size() + e.copy.size());
  line += "R ";
  AddField(line, e.sequence);
  AddField(line, e.offset);
  AddField(line, e.length);
  AddField(line, e.crc);
  if (e.identity) {
    AddField(line, e.identity->device);
    AddField(line, e.identity->inode);
    AddField(line, e.identity->size);
    AddField(line, e.identity->modified_ns);
  } else {
    line += "- - - - ";
  }
  line += e.name;
  line += ' ';
  line += e.path;
  line += ' ';
  line += e.copy.empty() ? std::string_view("-") : std::string_view(e.copy);
  if (e.identity && e.identity->sha256) {
    line += " sha256=";
    AppendDigestHex(line, *e.identity->sha256);
  }
  return Checked(std::move(line));
}

std::string FormatDropLine(std::uint64_t sequence) {
  return Checked("D " + std::to_string(sequence));
}

std::string FormatNamesLine(std::uint64_t sequence, std::uint64_t offset) {
  return Checked("N " + std::to_string(sequence) + " " + std::to_string(offset));
}

void IntentLog::Start(Platform& platform) {
  if (started_) return;
  // A log left over was rolled forward before the listing; this run's starts afresh.
  platform.RemoveOwnFile(kIntentLogFile);
  platform.AppendOwnText(kIntentLogFile, std::string(kHeader) + "\n");
  started_ = true;
}

void IntentLog::Write(Platform& platform, std::string line) {
  Start(platform);
  line += '\n';
  // Lines held for records not yet written go first: the log keeps its order.
  if (!held_lines_.empty()) {
    const std::size_t held = held_lines_.size();
    held_lines_ += line;
    try {
      WriteHeldLines(platform);
    } catch (const Failure&) {
      held_lines_.resize(held);
      throw;
    }
  } else {
    platform.AppendOwnText(kIntentLogFile, line);
  }
  unsynced_ = true;
}

void IntentLog::WriteHeldLines(Platform& platform) {
  if (held_lines_.empty()) return;
  // Kept when they cannot be written, and their records with them: a record never goes
  // out before its line.
  platform.AppendOwnText(kIntentLogFile, held_lines_);
  held_lines_.clear();
}

std::uint64_t IntentLog::Describe(Platform& platform, IntentEntry entry) {
  entry.sequence = next_;
  Write(platform, FormatEntryLine(entry));
  return next_++;
}

std::uint64_t IntentLog::DescribeHeld(Platform& platform, IntentEntry entry,
                                      std::vector<std::string> lines) {
  Start(platform);
  entry.sequence = next_;
  held_lines_ += FormatEntryLine(entry);
  held_lines_ += '\n';
  held_bytes_ += entry.length;
  for (std::string& line : lines) held_records_.push_back(std::move(line));
  unsynced_ = true;
  return next_++;
}

void IntentLog::WriteHeld(Platform& platform) {
  try {
    WriteHeldLines(platform);
  } catch (const Failure&) {
    // Neither goes out: the caller drops their names.
    held_lines_.clear();
    held_records_.clear();
    held_bytes_ = 0;
    throw;
  }
  if (held_records_.empty()) return;
  std::vector<std::string> lines;
  lines.swap(held_records_);
  held_bytes_ = 0;
  const std::uint64_t before = platform.ChannelLength(kListChannel);
  try {
    for (const std::string& line : lines) platform.WriteLine(kListChannel, line);
    platform.FlushChannel(kListChannel, /*to_disk=*/false);
  } catch (const Failure&) {
    // Whole records or none: their entries stay in the log, told as never written.
    try {
      platform.TruncateChannel(kListChannel, before);
    } catch (const Failure&) {
      // The failure of the write is the one to report.
    }
    throw;
  }
  // The room of these lines serves the next records held, instead of growing again.
  lines.clear();
  held_records_.swap(lines);
}

void IntentLog::Drop(Platform& platform, std::uint64_t sequence) {
  if (sequence != 0) Write(platform, FormatDropLine(sequence));
}

void IntentLog::NamesAt(Platform& platform, std::uint64_t sequence, std::uint64_t offset) {
  if (sequence == 0) return;
  Write(platform, FormatNamesLine(sequence, offset));
  names_written_ = true;
}

void IntentLog::Sync(Platform& platform) {
  WriteHeld(platform);
  if (!unsynced_) return;
  platform.SyncOwnFile(kIntentLogFile);
  unsynced_ = false;
}

DiskFlush IntentLog::SyncWithRecords(Platform& platform, DiskShortcuts& shortcuts) {
  WriteHeld(platform);
  if (!unsynced_) return shortcuts.StartFlushChannel(kListChannel);
  const DiskFlush flush = shortcuts.StartFlushChannelAfter(kListChannel, kIntentLogFile);
  unsynced_ = false;
  return flush;
}

void IntentLog::Finish(Platform& platform) {
  if (!started_) return;
  // FILE.IDX on the disk before the log that stands for its last names goes, and the log
  // with where they went before FILE.IDX: a log that a power cut brings back must not
  // give those names a second time.
  Sync(platform);
  platform.CloseChannel(kIndexChannel);
  if (names_written_ && platform.Identify(kIndexFile)) {
    platform.OpenAppend(kIndexChannel, kIndexFile);
    platform.FlushChannel(kIndexChannel, /*to_disk=*/true);
    platform.CloseChannel(kIndexChannel);
  }
  platform.RemoveOwnFile(kIntentLogFile);
  started_ = false;
  unsynced_ = false;
  names_written_ = false;
}

void RollForward(Platform& platform, const RollForwardLimits& limits) {
  // Before anything is read or written there: the folder and its files are the program's own.
  platform.CheckOwnFiles({kIntentLogFile, kListedIdentitiesFile});
  const std::vector<std::string> lines = platform.ReadOwnLines(kIntentLogFile);
  if (lines.empty()) {
    platform.RemoveOwnFile(kIntentLogFile);
    return;
  }
  const LogRead log = ReadLog(lines);
  const std::vector<IntentEntry>& entries = log.entries;
  enum class Fate { kPending, kDone, kGone, kDoubtful };
  std::vector<Fate> fates(entries.size(), Fate::kPending);
  const std::optional<FileIdentity> index = platform.Identify(kIndexFile);

  // The names of a group the log says were being written are looked for in FILE.IDX where
  // they went: found whole, their entries are done and nothing of them is read again.
  std::optional<std::uint64_t> index_cut;  // FILE.IDX cut back there before names go out
  std::size_t next = 0;
  for (const auto& [last, offset] : log.names_at) {
    const std::size_t first = next;
    std::string expected;
    while (next < entries.size() && entries[next].sequence <= last) {
      expected += entries[next++].name + "\r\n";
    }
    // Nothing of them there (a power cut took back what was not on the disk): still to do.
    if (!index || index->size <= offset) continue;
    const std::optional<std::string> there =
        platform.ReadFileBytes(kIndexFile, offset, expected.size());
    const auto mark = [&](std::size_t from, std::size_t to, Fate fate) {
      for (std::size_t i = from; i < to; ++i) fates[i] = fate;
    };
    if (there && *there == expected) {
      mark(first, next, Fate::kDone);
    } else if (there && offset + there->size() == index->size && !index_cut &&
               expected.compare(0, there->size(), *there) == 0) {
      // Cut short by the kill: the whole names stay, the rest is written again behind them.
      const std::size_t whole = there->rfind("\r\n");
      const std::uint64_t keep = whole == std::string::npos ? 0 : whole + 2;
      index_cut = offset + keep;
      std::uint64_t bytes = 0;
      for (std::size_t i = first; i < next; ++i) {
        bytes += entries[i].name.size() + 2;
        if (bytes <= keep) fates[i] = Fate::kDone;
      }
    } else {
      mark(first, next, Fate::kDoubtful);  // FILE.IDX changed since
    }
  }

  // The records of the rest must be whole in FILE.LST, as described; FILE.LST is read once,
  // from the first of them.
  const std::optional<FileIdentity> list = platform.Identify(kFileList);
  const std::uint64_t list_size = list ? list->size : 0;
  std::uint64_t from = list_size;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (fates[i] == Fate::kPending && entries[i].length > 0) {
      from = std::min(from, entries[i].offset);
    }
  }
  std::string records;
  if (from < list_size) {
    records = platform.ReadFileBytes(kFileList, from, list_size - from).value_or("");
  }
  std::optional<std::uint64_t> cut_list_at;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IntentEntry& entry = entries[i];
    if (fates[i] != Fate::kPending || entry.length == 0) continue;
    if (entry.offset >= list_size) {
      fates[i] = Fate::kGone;  // never written: listed again, as it should be
    } else if (entry.offset + entry.length > list_size) {
      // Cut short by the kill: only the last record can be, with nothing behind it.
      if (i + 1 == entries.size()) {
        cut_list_at = entry.offset;
        fates[i] = Fate::kGone;
      } else {
        fates[i] = Fate::kDoubtful;
      }
    } else if (entry.offset + entry.length > from + records.size() ||
               Crc(std::string_view(records).substr(entry.offset - from, entry.length)) !=
                   entry.crc) {
      fates[i] = Fate::kDoubtful;
    }
  }

  // The files described must be the same, and a copy whole or made again into COPYDIR.
  const auto confirm = [&](const IntentEntry& entry) {
    if (!index || !entry.identity || platform.Identify(entry.path) != entry.identity) {
      return false;
    }
    if (entry.copy.empty()) return true;
    if (!limits.copy_mode || !EndsWithName(entry.path, entry.name) ||
        entry.copy != CopyDestination(limits.copy_directory, entry.name)) {
      return false;
    }
    if (!platform.ConfirmCopy(entry.path, entry.copy)) return true;
    // The copy was not finished: the interpreter's half-made file is gone by now, so the
    // copy is made again, unless something else stands in its place.
    if (platform.Identify(entry.copy)) return false;
    (void)platform.RunCommandTakingErrors("COPY " + entry.path + " " + limits.copy_directory +
                                          " > nul < nul");
    return !platform.ConfirmCopy(entry.path, entry.copy);
  };
  std::vector<std::pair<std::string, FileIdentity>> identities;
  std::vector<const IntentEntry*> taken;  // the entries whose names are appended
  std::string doubtful;                   // their names, for the warning
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (fates[i] == Fate::kPending && !confirm(entries[i])) fates[i] = Fate::kDoubtful;
    if (fates[i] == Fate::kDoubtful) {
      doubtful += (doubtful.empty() ? "" : ", ") + entries[i].name;
    } else if (fates[i] == Fate::kPending) {
      identities.emplace_back(entries[i].name, *entries[i].identity);
      taken.push_back(&entries[i]);
    }
  }

  if (cut_list_at) {
    platform.CloseChannel(kListChannel);
    platform.OpenAppend(kListChannel, kFileList);
    platform.TruncateChannel(kListChannel, *cut_list_at);
    platform.FlushChannel(kListChannel, /*to_disk=*/true);
    platform.CloseChannel(kListChannel);
  }
  if (!identities.empty()) {
    ListedIdentities listed(platform);
    listed.RecordAll(platform, identities);
  }
  if (!taken.empty() || index_cut) {
    platform.CloseChannel(kIndexChannel);
    platform.OpenAppend(kIndexChannel, kIndexFile);
    if (index_cut) platform.TruncateChannel(kIndexChannel, *index_cut);
    if (!taken.empty()) {
      // Where these names go is told in the log, on the disk, before they are written: a
      // roll forward cut short finds them there instead of writing them twice.
      platform.AppendOwnText(
          kIntentLogFile,
          FormatNamesLine(taken.back()->sequence, platform.ChannelLength(kIndexChannel)) + "\n");
      platform.SyncOwnFile(kIntentLogFile);
    }
    for (const IntentEntry* entry : taken) platform.WriteLine(kIndexChannel, entry->name);
    platform.FlushChannel(kIndexChannel, /*to_disk=*/true);
    platform.CloseChannel(kIndexChannel);
  }
  if (log.foreign) {
    platform.Notice("warning: .quillar/" + std::string(kIntentLogFile) +
                    " was not written by this version: not used; the archives a stopped run "
                    "may have listed are listed again");
  } else if (log.garbled || !doubtful.empty()) {
    platform.Notice("warning: .quillar/" + std::string(kIntentLogFile) + " of a stopped run " +
                    (log.garbled ? "is damaged; " : "") +
                    (doubtful.empty() ? std::string("what it does not tell is")
                                      : "what cannot be confirmed (" + doubtful + ") is") +
                    " listed again");
  }
  platform.RemoveOwnFile(kIntentLogFile);
}

}  // namespace quillar
