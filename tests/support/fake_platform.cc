/*
 * Keeps a DOS-like disk, console and command runner in memory, so that tests can set up state, run
 * steps and read back what happened. Files sit in one map under the name Key makes; an open
 * channel holds only that key, so each read or write looks up the current bytes. Channel
 * operations pass through OpenChannel, which refuses a closed channel and then asks MaybeFail; the
 * operations on names that can be made to fail ask MaybeFail first. A failure injected there comes
 * before the operation has changed anything, except in CloseChannel. One counter numbers new files
 * and another stamps changes, and Identify reports both.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <cctype>

#include "platform/archivers/content_digest.h"
#include "platform/dos/ascii.h"
#include "platform/dos/dos_names.h"
#include "platform/interfaces/failure.h"

namespace quillar {
namespace {

constexpr char kCtrlZ = 26;

// A name against a pattern as DOS matches them: the same directory, then the file name by
// the real DOS matcher, so a step sees the same matches here as on the host.
bool Matches(std::string_view pattern, std::string_view key) {
  // The directory part runs up to and including the last backslash or colon and is compared
  // exactly, so wildcards work in the file name alone. "C:\ZIPS\*.ZIP" matches "C:\ZIPS\A.ZIP",
  // while a bare "*.ZIP" matches only keys without a directory.
  const std::size_t p = pattern.find_last_of("\\:");
  const std::size_t k = key.find_last_of("\\:");
  const std::string_view pattern_dir = p == std::string_view::npos ? "" : pattern.substr(0, p + 1);
  const std::string_view key_dir = k == std::string_view::npos ? "" : key.substr(0, k + 1);
  return pattern_dir == key_dir &&
         MatchesDosPattern(pattern.substr(pattern_dir.size()), key.substr(key_dir.size()));
}

// Where the text data ends: the physical end or the first Ctrl-Z.
std::size_t DataEnd(const std::string& bytes) {
  // "AB", Ctrl-Z, "CD" gives 2: what stands behind the mark stays in the file but is not text.
  std::size_t z = bytes.find(kCtrlZ);
  return z == std::string::npos ? bytes.size() : z;
}

}  // namespace

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() = default;

// All trailing blanks go first, then a single point, so "a.txt. " becomes "A.TXT". Lookups in
// files_ need this form, as the map itself compares exactly.
std::string FakePlatform::Key(std::string_view name) {
  std::string key = ToUpperAscii(name);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  if (!key.empty() && key.back() == '.') key.pop_back();
  return key;
}

void FakePlatform::SetFile(std::string_view name, std::string_view bytes, bool read_only) {
  FakeFile& file = files_[Key(name)];
  // Numbers start at 1, so 0 marks an entry just made by the lookup above. Replacing a file keeps
  // its inode and moves only the modified stamp.
  if (file.inode == 0) file.inode = next_inode_++;
  file.bytes = std::string(bytes);
  file.read_only = read_only;
  file.modified = clock_++;
}

std::optional<std::string> FakePlatform::File(std::string_view name) const {
  auto it = files_.find(Key(name));
  if (it == files_.end()) return std::nullopt;
  return it->second.bytes;
}

bool FakePlatform::HasFile(std::string_view name) const { return files_.count(Key(name)) != 0; }

// Skips the read-only and open checks of DeleteFiles. A channel still open on the file keeps its
// key, and its next look at the bytes throws std::out_of_range from files_.at.
void FakePlatform::RemoveFile(std::string_view name) { files_.erase(Key(name)); }

void FakePlatform::SetReadOnly(std::string_view name, bool read_only) {
  auto it = files_.find(Key(name));
  if (it != files_.end()) it->second.read_only = read_only;
}

bool FakePlatform::IsOpen(int channel) const { return channels_.count(channel) != 0; }

void FakePlatform::FailOn(std::string_view operation, std::string_view argument, int times) {
  // The argument is stored as a key, since MaybeFail compares it with the key of what the
  // operation was given. Rules add up and are tried in the order they were set.
  fail_rules_.push_back({std::string(operation), Key(argument), times});
}

void FakePlatform::MaybeFail(std::string_view operation, std::string_view argument) {
  std::string key = Key(argument);
  for (FailRule& rule : fail_rules_) {
    // A used-up rule is passed over, so a later one can still fire. With times 2, two calls fail
    // and the third goes through; a negative count is never lowered and so never runs out.
    if (rule.remaining == 0 || rule.operation != operation) continue;
    if (!rule.argument.empty() && rule.argument != key) continue;
    if (rule.remaining > 0) --rule.remaining;
    throw Failure(std::string(operation) + " failed (injected): " + std::string(argument));
  }
}

// --- Console -------------------------------------------------------------------------

void FakePlatform::SetColours(int foreground, int background) {
  MaybeFail("SetColours", "");
  console_ += "{" + std::to_string(foreground) + "/" + std::to_string(background) + "}";
}

void FakePlatform::ConsoleWrite(std::string_view text) {
  MaybeFail("ConsoleWrite", text);
  // A text that does not fit behind the cursor starts on a new line.
  if (column_ > 0 && static_cast<int>(text.size()) > console_width - column_) {
    console_ += "\n";
    column_ = 0;
  }
  console_ += text;
  // A line filled exactly wraps to column 0, as (70 + 10) % 80 is 0, so the next text adds no
  // second line end. The width must not be 0.
  column_ = static_cast<int>((column_ + text.size()) % console_width);
}

void FakePlatform::ConsoleWriteLine(std::string_view text) {
  // Failures are those set for "ConsoleWrite"; when one is thrown, the line end is not written
  // either.
  ConsoleWrite(text);
  console_ += "\n";
  column_ = 0;
}

// --- Channels ------------------------------------------------------------------------

FakePlatform::Channel& FakePlatform::OpenChannel(int channel, std::string_view operation) {
  // The reference returned points into channels_ and holds until that channel is closed. A closed
  // channel is reported before any injected failure, because a rule needs the key of the open file
  // to match.
  auto it = channels_.find(channel);
  if (it == channels_.end()) {
    throw Failure(std::string(operation) + ": channel " + std::to_string(channel) + " not open");
  }
  MaybeFail(operation, it->second.key);
  return it->second;
}

void FakePlatform::OpenRead(int channel, std::string_view name) {
  MaybeFail("OpenRead", name);
  // Only the channel number must be free: a file may be read on several channels at once, even
  // while another one writes it.
  if (IsOpen(channel)) throw Failure("OpenRead: channel already open");
  auto it = files_.find(Key(name));
  if (it == files_.end()) throw Failure("OpenRead: no file " + std::string(name));
  channels_[channel] = {it->first, Mode::Read, 0, std::nullopt};
}

void FakePlatform::OpenForWriting(int channel, std::string_view name, bool append,
                                  std::string_view op) {
  MaybeFail(op, name);
  if (IsOpen(channel)) throw Failure(std::string(op) + ": channel already open");
  std::string key = Key(name);
  // Any other channel on the file refuses the open, whether it reads or writes. This and the
  // read-only check come before the file is touched, so a refused OpenWrite does not empty it.
  for (const auto& [number, open] : channels_) {
    if (open.key == key) throw Failure(std::string(op) + ": file open on another channel");
  }
  auto it = files_.find(key);
  if (it != files_.end() && it->second.read_only) {
    throw Failure(std::string(op) + ": read-only " + std::string(name));
  }
  // Creates the file when it is missing, for appending as well as for writing.
  FakeFile& file = files_[key];
  if (file.inode == 0) file.inode = next_inode_++;
  Channel open{key, Mode::Write, 0, std::nullopt};
  if (!append) {
    file.bytes.clear();
    file.modified = clock_++;
  } else {
    // The next line goes over a Ctrl-Z in the last 128 bytes; a channel closed without
    // writing leaves the file as it was.
    std::size_t from = file.bytes.size() > 128 ? file.bytes.size() - 128 : 0;
    // In a file of 300 bytes the search starts at 172: a Ctrl-Z at 100 is left alone, one at 290
    // sets the cut there. The bytes themselves change only at the first WriteLine.
    std::size_t z = file.bytes.find(kCtrlZ, from);
    if (z != std::string::npos) open.cut_at = z;
  }
  channels_[channel] = open;
}

void FakePlatform::OpenWrite(int channel, std::string_view name) {
  OpenForWriting(channel, name, /*append=*/false, "OpenWrite");
}

void FakePlatform::OpenAppend(int channel, std::string_view name) {
  OpenForWriting(channel, name, /*append=*/true, "OpenAppend");
}

std::string FakePlatform::ReadLine(int channel) {
  Channel& open = OpenChannel(channel, "ReadLine");
  const std::string& bytes = files_.at(open.key).bytes;
  std::size_t end = DataEnd(bytes);
  // A channel open for writing gives the same end of file failure as one that has read everything.
  if (open.mode != Mode::Read || open.position >= end) throw Failure("ReadLine: end of file");
  std::string line;
  // A line feed alone does not end a line. From "A\n\rB\r\nC" the first call returns "A\n\rB",
  // because the return right after the line feed is taken as text, and the second returns "C".
  bool take_next = false;  // the character after a line feed inside a line is always taken
  while (open.position < end) {
    char c = bytes[open.position++];
    if (take_next) {
      take_next = (c == '\n');
      if (c != '\0') line += c;
      continue;
    }
    if (c == '\r') {
      // A carriage return ends the line with or without a line feed behind it. Zero bytes are
      // dropped, and a last line without a return ends where the data does.
      if (open.position < end && bytes[open.position] == '\n') ++open.position;
      break;
    }
    if (c == '\n') take_next = true;
    if (c != '\0') line += c;
  }
  return line;
}

bool FakePlatform::AtEndOfFile(int channel) {
  Channel& open = OpenChannel(channel, "AtEndOfFile");
  // Uses the same end as ReadLine, so a loop that asks here first does not run into its end of
  // file failure.
  return open.position >= DataEnd(files_.at(open.key).bytes);
}

void FakePlatform::WriteLine(int channel, std::string_view text) {
  Channel& open = OpenChannel(channel, "WriteLine");
  if (open.mode != Mode::Write) throw Failure("WriteLine: channel open for reading");
  std::string bytes = std::string(text) + "\r\n";
  // Noted only for the key without a directory, and before the space check below, so a line that
  // meets a full disk is noted too.
  if (open.key == Key("FILE.IDX")) disk_events_.push_back("index " + std::string(text));
  FakeFile& file = files_.at(open.key);
  file.modified = clock_++;
  // The Ctrl-Z and all behind it go once, before the first line is added; otherwise DataEnd would
  // hide the new text. The bytes cut are not given back to disk_free.
  if (open.cut_at) {
    file.bytes.resize(*open.cut_at);
    open.cut_at.reset();
  }
  // With 5 bytes free, "ABCDEF" needs 8 with its line end: "ABCDE" is stored, nothing stays free
  // and the write fails. With exactly 8 free it fits.
  if (disk_free && *disk_free < bytes.size()) {
    file.bytes += bytes.substr(0, *disk_free);
    *disk_free = 0;
    throw Failure("WriteLine: disk full");
  }
  if (disk_free) *disk_free -= bytes.size();
  file.bytes += bytes;
}

void FakePlatform::CloseChannel(int channel) {
  auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  std::string key = it->second.key;
  // The channel is closed even when the failure below is thrown, so its number can be used again.
  // The key is copied first because erasing destroys it. Closing a channel that is not open does
  // nothing.
  channels_.erase(it);
  MaybeFail("CloseChannel", key);
}

void FakePlatform::DeleteFiles(std::string_view name) {
  MaybeFail("DeleteFiles", name);
  std::string pattern = Key(name);
  // Collected first, since erasing from the map inside a loop over it would invalidate the
  // iterator.
  std::vector<std::string> matches;
  for (const auto& [key, file] : files_) {
    if (Matches(pattern, key)) matches.push_back(key);
  }
  if (matches.empty()) throw Failure("DeleteFiles: nothing matches " + std::string(name));
  for (const std::string& key : matches) {
    // Stops at the first file refused, with those before it already gone: of A.BAK, a read-only
    // B.BAK and C.BAK, only A.BAK is deleted.
    if (files_.at(key).read_only) throw Failure("DeleteFiles: read-only " + key);
    for (const auto& [number, open] : channels_) {
      if (open.key == key) throw Failure("DeleteFiles: open " + key);
    }
    files_.erase(key);
  }
}

std::uint64_t FakePlatform::ChannelLength(int channel) {
  Channel& open = OpenChannel(channel, "ChannelLength");
  // While a cut is pending, the length is the one the next line will start at: 290 for 300 bytes
  // with a Ctrl-Z at 290.
  return open.cut_at ? *open.cut_at : files_.at(open.key).bytes.size();
}

void FakePlatform::TruncateChannel(int channel, std::uint64_t length) {
  Channel& open = OpenChannel(channel, "TruncateChannel");
  FakeFile& file = files_.at(open.key);
  // A length at or past the pending cut changes nothing, as the file already counts as ending
  // there. A shorter one removes the Ctrl-Z itself, so the cut must be forgotten or the next
  // WriteLine would lengthen the file again.
  if (open.cut_at) {
    if (length >= *open.cut_at) return;
    open.cut_at.reset();
  }
  if (length < file.bytes.size()) {
    // Counts the physical bytes: cutting 300 bytes to 280 gives back 20. A greater length never
    // extends the file.
    if (disk_free) *disk_free += file.bytes.size() - length;
    file.bytes.resize(length);
  }
}

void FakePlatform::FlushChannel(int channel, bool to_disk) {
  OpenChannel(channel, "FlushChannel");
  flushes_.emplace_back(channel, to_disk);
}

// --- Commands and the rest -----------------------------------------------------------

void FakePlatform::RunCommand(std::string_view line) {
  // Refused before the injected failures and before the line is recorded; the failure kind tells
  // callers that nothing ran.
  if (line.size() > 124) {
    throw Failure("RunCommand: line longer than 124 characters: " + std::string(line),
                  FailureKind::kCommandNotRun);
  }
  MaybeFail("RunCommand", line);
  // Recorded before the callback, so the line stays in Commands even when on_command throws.
  commands_.emplace_back(line);
  if (on_command) on_command(line);
}

std::string FakePlatform::CommandTail() { return command_tail; }

std::optional<FileIdentity> FakePlatform::Identify(std::string_view name) {
  MaybeFail("Identify", name);
  // A missing file is an answer, not a failure.
  auto it = files_.find(Key(name));
  if (it == files_.end()) return std::nullopt;
  FileIdentity id;
  id.device = 1;
  id.inode = it->second.inode;
  id.size = it->second.bytes.size();
  // A tick of the fake's clock rather than a real time: two successive changes differ even when
  // made at once, and equal stamps on one inode mean unchanged bytes unless TruncateChannel
  // shortened them.
  id.modified_ns = it->second.modified;
  return id;
}

bool FakePlatform::IsCurrentDirectory(std::string_view dos_directory) {
  ++current_directory_queries_;
  // Only trailing blanks and a point are dropped, so a directory given with a closing backslash
  // differs from one without it.
  std::string key = Key(dos_directory);
  return std::any_of(current_directories.begin(), current_directories.end(),
                     [&](const std::string& d) { return Key(d) == key; });
}

void FakePlatform::ReportProblem(std::string_view line) { problems_.emplace_back(line); }

void FakePlatform::Notice(std::string_view line) { notices_.emplace_back(line); }

PathKind FakePlatform::KindOf(std::string_view dos_path) {
  // Asked before the files, so a name that is both counts as a directory.
  for (const std::string& directory : directories) {
    if (Key(directory) == Key(dos_path)) return PathKind::kDirectory;
  }
  return HasFile(dos_path) ? PathKind::kOther : PathKind::kMissing;
}

std::optional<std::string> FakePlatform::DosFormOfHostPath(std::string_view text) {
  if (!text.starts_with('/')) return std::nullopt;
  // "/zips/a.zip" becomes "C:\ZIPS\A.ZIP"; whether such a file exists is not asked.
  std::string dos = "C:";
  for (char c : text) dos += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  return dos;
}

std::vector<std::string> FakePlatform::DriveSettingProblems() { return {}; }
std::vector<std::string> FakePlatform::RunCommandTakingErrors(std::string_view line) {
  // Over-long lines and failures set for "RunCommand" show here too. The errors are looked up
  // after the run, so on_command can still set them.
  RunCommand(line);
  auto it = command_errors.find(std::string(line));
  return it == command_errors.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::string> FakePlatform::ConfirmCopy(std::string_view original,
                                                     std::string_view copy) {
  MaybeFail("ConfirmCopy", copy);
  const std::optional<std::string> made = File(copy);
  if (!made) return "no copy " + std::string(copy) + " was made";
  // A missing original also counts as a difference, since nothing never equals the bytes of the
  // copy.
  if (made != File(original)) return "the copy " + std::string(copy) + " differs";
  return std::nullopt;
}

std::vector<std::string> FakePlatform::ReadOwnLines(std::string_view file) {
  MaybeFail("ReadOwnLines", file);
  std::vector<std::string> lines;
  // An unknown name gets an empty entry and reads as no lines. Text behind the last "\n" is left
  // out: "A\nB" gives only "A".
  const std::string& text = own_files[std::string(file)];
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::uint64_t FakePlatform::ScanOwnLines(std::string_view file, const PlacedLineBatch& take) {
  MaybeFail("ReadOwnLines", file);
  // A copy, so the scan keeps to the bytes it began with even when take appends to the same file.
  const std::string text = own_files[std::string(file)];
  std::vector<PlacedLine> batch;
  std::uint64_t whole = 0;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    batch.push_back({start, std::string_view(text).substr(start, end - start)});
    // A scan_batch of 0 works as 1; without the lower bound no batch would ever be full and all
    // lines would come in one.
    if (batch.size() == std::max<std::size_t>(scan_batch, 1)) {
      take(batch);
      batch.clear();
    }
    // The offset behind the last finished line: "A\nBC\nD" offers lines at 0 and 2 and returns 5,
    // where a later scan could go on.
    whole = end + 1;
  }
  if (!batch.empty()) take(batch);
  return whole;
}

std::string FakePlatform::ReadOwnBytes(std::string_view file, std::uint64_t offset,
                                       std::size_t length) {
  MaybeFail("ReadOwnBytes", file);
  ++own_bytes_reads;
  const std::string& text = own_files[std::string(file)];
  // An offset past the end would make substr throw; here it reads as nothing. A length reaching
  // past the end gives just the bytes there are.
  if (offset >= text.size()) return std::string();
  return text.substr(static_cast<std::size_t>(offset), length);
}

std::optional<Sha256> FakePlatform::ContentDigest(std::string_view name,
                                                  const FileIdentity& identity) {
  const std::optional<std::string> bytes = File(name);
  // Of the identity only the size is compared with the file as it is now.
  if (!tells_digests || !bytes || bytes->size() != identity.size) return std::nullopt;
  return Sha256Of(*bytes);
}

void FakePlatform::AppendOwnLine(std::string_view file, std::string_view line) {
  MaybeFail("AppendOwnLine", file);
  std::string& text = own_files[std::string(file)];
  // Finishes a line left open by AppendOwnText, so that "A" followed by the line "B" becomes
  // "A\nB\n" and not "AB\n".
  if (!text.empty() && text.back() != '\n') text += '\n';
  text.append(line);
  text += '\n';
}

void FakePlatform::AppendOwnText(std::string_view file, std::string_view text) {
  MaybeFail("AppendOwnText", file);
  own_files[std::string(file)].append(text);
}

void FakePlatform::SyncOwnFile(std::string_view file) {
  MaybeFail("SyncOwnFile", file);
  // Reached only when the sync succeeded, so a failed one leaves no event.
  disk_events_.push_back("synced " + std::string(file));
}

void FakePlatform::CheckOwnFiles(const std::vector<std::string_view>& files) {
  for (const std::string_view file : files) MaybeFail("CheckOwnFiles", file);
}

void FakePlatform::RemoveOwnFile(std::string_view file) {
  MaybeFail("RemoveOwnFile", file);
  own_files.erase(std::string(file));
}

std::optional<std::string> FakePlatform::ReadFileBytes(std::string_view name, std::uint64_t offset,
                                                       std::uint64_t length) {
  MaybeFail("ReadFileBytes", name);
  const std::optional<std::string> bytes = File(name);
  if (!bytes) return std::nullopt;
  // No file gives nothing, while an offset at or behind the end gives an empty string; callers can
  // tell the two apart.
  if (offset >= bytes->size()) return std::string();
  return bytes->substr(offset, length);
}

std::string FakePlatform::KeepAside(std::string_view name) {
  MaybeFail("KeepAside", name);
  auto it = files_.find(Key(name));
  if (it == files_.end()) throw Failure("KeepAside: no file " + std::string(name));
  // Built from the key, so keeping the same name aside twice leaves the later bytes under one kept
  // name. Name and bytes are copied before the erase that destroys them.
  const std::string kept = ".quillar/kept/" + it->first;
  kept_[kept] = it->second.bytes;
  files_.erase(it);
  return kept;
}

}  // namespace quillar
