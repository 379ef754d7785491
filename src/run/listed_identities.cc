#include "run/listed_identities.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/interfaces/failure.h"
#include "platform/process/signals_blocked.h"

namespace quillar {

namespace {

constexpr std::string_view kDigestField = " sha256=";
// An entry of the table: the offset of its line in the low bits (a file of up to 1 TiB), the
// high bits of its key above. Keys that share those bits are told apart by reading back.
constexpr unsigned kOffsetBits = 40;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
// From this many entries on, a table is sorted in pieces on several threads.
constexpr std::size_t kSortApart = 1 << 16;
// A line read back is read in a piece of this size first: one is hardly longer.
constexpr std::size_t kLineGuess = 192;

// Reads one decimal number and the blank after it from the front of `text`.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& value) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at == text.data() || at == end || *at != ' ') return false;
  text.remove_prefix(static_cast<std::size_t>(at - text.data()) + 1);
  return true;
}

// The value of each lowercase hexadecimal digit, 16 for every other byte: a million lines
// are read at the start of a run, and a branch for each digit would cost most of it.
constexpr std::array<std::uint8_t, 256> kHexValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(16);
  for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = c - '0';
  for (int c = 'a'; c <= 'f'; ++c) values[static_cast<std::size_t>(c)] = c - 'a' + 10;
  return values;
}();

std::uint8_t HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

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
  if (identity.sha256) {
    out += kDigestField;
    AppendDigestHex(out, *identity.sha256);
  }
}

// The name of a line and what follows it, without a copy; nothing when it is no line.
struct LineParts {
  std::string_view name;
  std::string_view rest;  // from the blank after the name
};
std::optional<LineParts> PartsOf(std::string_view line, FileIdentity* identity) {
  FileIdentity read;
  if (!TakeNumber(line, read.device) || !TakeNumber(line, read.inode) ||
      !TakeNumber(line, read.size) || !TakeNumber(line, read.modified_ns) || line.empty()) {
    return std::nullopt;
  }
  // A name holds no blank: what follows one is a field of a later version.
  const std::size_t blank = std::min(line.find(' '), line.size());
  if (blank == 0) return std::nullopt;
  if (identity != nullptr) *identity = read;
  return LineParts{line.substr(0, blank), line.substr(blank)};
}

// The digest among the fields behind the name; nothing when none is there in its form.
std::optional<Sha256> DigestIn(std::string_view fields) {
  for (std::size_t at = fields.find(kDigestField); at != std::string_view::npos;
       at = fields.find(kDigestField, at + 1)) {
    std::string_view hex = fields.substr(at + kDigestField.size());
    hex = hex.substr(0, hex.find(' '));
    if (std::optional<Sha256> digest = DigestFromHex(hex)) return digest;
  }
  return std::nullopt;
}

std::uint64_t NameKey(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash ^ (hash >> 29);
}

// A digest is as good a hash as there is: its first bytes.
std::uint64_t DigestKey(const Sha256& digest) {
  std::uint64_t key = 0;
  for (int i = 0; i < 8; ++i) key = key << 8 | digest[static_cast<std::size_t>(i)];
  return key;
}

std::uint64_t Entry(std::uint64_t key, std::uint64_t offset) {
  return (key & ~kOffsetMask) | offset;
}

// Entries gathered in pieces of a fixed size while the file is read, then moved into one
// vector of the exact size a piece at a time: no vector that doubles, and no copy of the
// whole table beside it.
class Gathered {
 public:
  void Add(const std::uint64_t* entries, std::size_t count) {
    while (count > 0) {
      if (pieces_.empty() || pieces_.back().size() == kPieceEntries) {
        pieces_.emplace_back();
        pieces_.back().reserve(kPieceEntries);
      }
      std::vector<std::uint64_t>& piece = pieces_.back();
      const std::size_t taken = std::min(count, kPieceEntries - piece.size());
      piece.insert(piece.end(), entries, entries + taken);
      entries += taken;
      count -= taken;
    }
  }
  std::vector<std::uint64_t> Take() {
    std::size_t total = 0;
    for (const std::vector<std::uint64_t>& piece : pieces_) total += piece.size();
    std::vector<std::uint64_t> all;
    all.reserve(total);
    for (std::vector<std::uint64_t>& piece : pieces_) {
      all.insert(all.end(), piece.begin(), piece.end());
      std::vector<std::uint64_t>().swap(piece);
    }
    pieces_.clear();
    return all;
  }

 private:
  // 1 MiB a piece: large enough to come straight from the system and go back to it.
  static constexpr std::size_t kPieceEntries = std::size_t{1} << 17;
  std::vector<std::vector<std::uint64_t>> pieces_;
};

// The buckets of a table by the top byte of its entries: moved into place where they lie,
// then each sorted on its own.
struct Buckets {
  std::vector<std::uint64_t>* table;
  std::array<std::size_t, 257> start{};
};

Buckets Partition(std::vector<std::uint64_t>& table) {
  Buckets buckets{&table, {}};
  std::array<std::size_t, 256> count{};
  for (const std::uint64_t entry : table) ++count[entry >> 56];
  for (std::size_t b = 0; b < 256; ++b) buckets.start[b + 1] = buckets.start[b] + count[b];
  std::array<std::size_t, 256> next;
  std::copy(buckets.start.begin(), buckets.start.end() - 1, next.begin());
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < buckets.start[b + 1]) {
      const std::uint64_t entry = table[next[b]];
      const std::size_t home = entry >> 56;
      if (home == b) {
        ++next[b];
      } else {
        std::swap(table[next[b]], table[next[home]++]);
      }
    }
  }
  return buckets;
}

// Sorts the tables. A large one is cut by its entries' top byte first, and the pieces, each
// small enough for the processor's caches, are sorted on several threads at once: a table of
// a million lines is ready in a few milliseconds instead of a tenth of a second. The threads
// take part in nothing else; a stop signal one of them might take is only noted.
void SortTables(std::initializer_list<std::vector<std::uint64_t>*> tables) {
  std::vector<Buckets> large;
  for (std::vector<std::uint64_t>* table : tables) {
    if (table->size() < kSortApart) {
      std::sort(table->begin(), table->end());
    } else {
      large.push_back(Partition(*table));
    }
  }
  if (large.empty()) return;
  std::atomic<std::size_t> next{0};
  const auto sort_pieces = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < 256 * large.size();) {
      const Buckets& buckets = large[i / 256];
      const std::size_t b = i % 256;
      std::sort(buckets.table->begin() + static_cast<std::ptrdiff_t>(buckets.start[b]),
                buckets.table->begin() + static_cast<std::ptrdiff_t>(buckets.start[b + 1]));
    }
  };
  std::vector<std::thread> helpers;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(sort_pieces);
    } catch (const std::exception&) {
      break;  // fewer threads: those started sort every piece
    }
  }
  sort_pieces();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

std::string DigestHex(const Sha256& digest) {
  std::string hex;
  AppendDigestHex(hex, digest);
  return hex;
}

void AppendDigestHex(std::string& out, const Sha256& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  char hex[2 * std::tuple_size_v<Sha256>];
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  out.append(hex, sizeof hex);
}

std::optional<Sha256> DigestFromHex(std::string_view hex) {
  Sha256 digest;
  if (hex.size() != 2 * digest.size()) return std::nullopt;
  std::uint8_t bad = 0;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const std::uint8_t high = HexValue(hex[2 * i]);
    const std::uint8_t low = HexValue(hex[2 * i + 1]);
    bad |= (high | low) & 16;
    digest[i] = static_cast<std::uint8_t>(high << 4 | (low & 15));
  }
  if (bad != 0) return std::nullopt;
  return digest;
}

std::string FormatListedLine(std::string_view name, const FileIdentity& identity) {
  std::string line;
  AppendListedLine(line, name, identity);
  return line;
}

std::optional<std::pair<std::string, FileIdentity>> ParseListedLine(std::string_view line) {
  FileIdentity identity;
  const std::optional<LineParts> parts = PartsOf(line, &identity);
  if (!parts) return std::nullopt;
  identity.sha256 = DigestIn(parts->rest);
  return std::make_pair(std::string(parts->name), identity);
}

Listing JudgeByRecords(const std::vector<FileIdentity>& records, const FileIdentity& identity) {
  if (std::find(records.begin(), records.end(), identity) != records.end()) {
    return Listing::kThisFile;
  }
  if (!identity.sha256 || records.empty()) return Listing::kUnknown;
  bool all_tell = true;
  for (const FileIdentity& record : records) {
    if (record.sha256 == identity.sha256) return Listing::kSameBytes;
    if (!record.sha256) all_tell = false;
  }
  // A record without bytes may be of this very content: only bytes told by every record of
  // the name make the file a new one.
  return all_tell ? Listing::kOtherBytes : Listing::kUnknown;
}

ListedIdentities::ListedIdentities(OwnFileReading& reading, ArchiveDigests* digests)
    : reading_(reading), digests_(digests) {}

ListedIdentities::ListedIdentities(Platform& platform)
    : plain_reading_(std::make_unique<PlainOwnFileReading>(platform)),
      reading_(*plain_reading_),
      digests_(nullptr) {}

ListedIdentities::~ListedIdentities() { WaitForReading(); }

void ListedIdentities::ReadAhead() {
  if (loaded_ || reading_ahead_.joinable()) return;
  // The thread takes no stop signal, as none of the run's threads does: the main thread alone
  // decides what a signal ends.
  const SignalsBlocked blocked;
  try {
    reading_ahead_ = std::thread([this] {
      try {
        Load();
      } catch (...) {
        // Left to the first question, which reads the file again and fails as this did.
      }
    });
  } catch (const std::exception&) {
    // No thread: the first question reads the file.
  }
}

void ListedIdentities::WaitForReading() {
  if (reading_ahead_.joinable()) reading_ahead_.join();
}

void ListedIdentities::Loaded() {
  WaitForReading();
  if (!loaded_) Load();
}

std::optional<FileIdentity> ListedIdentities::IdentifyWithBytes(Platform& platform,
                                                                const std::string& path) {
  // The archive its description was just extracted from is known as that extraction read it.
  std::optional<FileIdentity> identity =
      digests_ != nullptr ? digests_->ArchiveDescribed(path) : std::nullopt;
  if (!identity) identity = platform.Identify(path);
  if (identity) identity->sha256 = DigestOfFile(path, *identity);
  return identity;
}

std::optional<Sha256> ListedIdentities::DigestOfFile(const std::string& path,
                                                     const FileIdentity& identity) {
  return digests_ != nullptr ? digests_->ContentDigest(path, identity) : std::nullopt;
}

void ListedIdentities::Load() {
  by_name_.clear();
  by_digest_.clear();
  std::mutex mutex;
  Gathered names, digests;  // under `mutex`
  // A line that does not read (one cut short by a kill) names no file: it keeps nothing.
  // The entries of a batch wait on the stack of the thread that reads it: memory from the
  // heap would give each thread an arena of its own, kept after it ends.
  const PlacedLineBatch take = [&](std::span<const PlacedLine> lines) {
    constexpr std::size_t kAtOnce = 256;
    for (std::size_t from = 0; from < lines.size(); from += kAtOnce) {
      std::uint64_t named[kAtOnce], hashed[kAtOnce];
      std::size_t name_count = 0, digest_count = 0;
      for (const PlacedLine& line : lines.subspan(from, std::min(kAtOnce, lines.size() - from))) {
        const std::optional<LineParts> parts = PartsOf(line.text, nullptr);
        if (!parts) continue;
        if (line.offset > kOffsetMask) {
          throw Failure("cannot read " + std::string(kListedIdentitiesFile) +
                        ": larger than 1 TiB");
        }
        named[name_count++] = Entry(NameKey(parts->name), line.offset);
        if (const std::optional<Sha256> digest = DigestIn(parts->rest)) {
          hashed[digest_count++] = Entry(DigestKey(*digest), line.offset);
        }
      }
      const std::lock_guard hold(mutex);
      names.Add(named, name_count);
      digests.Add(hashed, digest_count);
    }
  };
  reading_.ScanOwnLines(kListedIdentitiesFile, take);
  by_name_ = names.Take();
  by_digest_ = digests.Take();
  SortTables({&by_name_, &by_digest_});
  own_.clear();
  own_by_name_.Clear();
  own_bytes_.clear();
  own_by_digest_.Clear();
  // Only a reading that went through answers: one that failed is tried again at the next
  // question, which fails as it did rather than find no record.
  loaded_ = true;
}

std::pair<std::vector<std::uint64_t>::const_iterator, std::vector<std::uint64_t>::const_iterator>
ListedIdentities::Matching(const std::vector<std::uint64_t>& table, std::uint64_t key) {
  const std::uint64_t low = key & ~kOffsetMask;
  const auto first = std::lower_bound(table.begin(), table.end(), low);
  auto last = first;
  while (last != table.end() && (*last & ~kOffsetMask) == low) ++last;
  return {first, last};
}

std::string ListedIdentities::LineAt(std::uint64_t offset) {
  std::string line;
  for (std::size_t length = kLineGuess;; length *= 4) {
    line = reading_.ReadOwnBytes(kListedIdentitiesFile, offset, length);
    const std::size_t end = line.find('\n');
    if (end != std::string::npos) {
      line.resize(end);
      return line;
    }
    // The file's end without a line feed: no line is there any more.
    if (line.size() < length) return std::string();
  }
}

std::vector<FileIdentity> ListedIdentities::RecordsOf(const std::string& name) {
  Loaded();
  std::vector<FileIdentity> records;
  const auto [first, last] = Matching(by_name_, NameKey(name));
  for (auto it = first; it != last; ++it) {
    const std::optional<std::pair<std::string, FileIdentity>> record =
        ParseListedLine(LineAt(*it & kOffsetMask));
    if (record && record->first == name) records.push_back(record->second);
  }
  for (const std::uint32_t at : own_by_name_.Find(NameKey(name))) {
    if (own_[at].first == name) records.push_back(own_[at].second);
  }
  return records;
}

bool ListedIdentities::Holds(const std::string& name, const FileIdentity& identity) {
  return JudgeByRecords(RecordsOf(name), identity) == Listing::kThisFile;
}

std::optional<std::string> ListedIdentities::NoteBytes(const std::string& name,
                                                       const Sha256& sha256) {
  Loaded();
  std::optional<std::string> other;
  const auto [first, last] = Matching(by_digest_, DigestKey(sha256));
  for (auto it = first; it != last && !other; ++it) {
    const std::optional<std::pair<std::string, FileIdentity>> record =
        ParseListedLine(LineAt(*it & kOffsetMask));
    if (record && record->second.sha256 == sha256 && record->first != name) other = record->first;
  }
  const std::uint64_t key = DigestKey(sha256);
  std::int64_t at = own_by_digest_.FindFirst(
      key, [&](std::uint32_t position) { return own_bytes_[position].digest == sha256; });
  if (at < 0) {
    at = static_cast<std::int64_t>(own_bytes_.size());
    own_bytes_.push_back({sha256, {}, {}});
    own_by_digest_.Add(key, static_cast<std::uint32_t>(at));
  }
  NamesWithBytes& listed = own_bytes_[static_cast<std::size_t>(at)];
  if (!other && !listed.first.empty()) {
    // The second differs from the first: one of the two is not `name`.
    if (listed.first != name) {
      other = listed.first;
    } else if (!listed.second.empty()) {
      other = listed.second;
    }
  }
  if (listed.first.empty()) {
    listed.first = name;
  } else if (listed.second.empty() && listed.first != name) {
    listed.second = name;
  }
  return other;
}

void ListedIdentities::Joined(const std::vector<std::pair<std::string, FileIdentity>>& records) {
  if (!loaded_) return;
  for (const auto& [name, identity] : records) {
    own_by_name_.Add(NameKey(name), static_cast<std::uint32_t>(own_.size()));
    own_.emplace_back(name, identity);
  }
}

void ListedIdentities::Record(Platform& platform, const std::string& name,
                              const FileIdentity& identity) {
  // A line written while the file is read ahead might or might not be read with it.
  WaitForReading();
  platform.AppendOwnLine(kListedIdentitiesFile, FormatListedLine(name, identity));
  Joined({{name, identity}});
}

const std::string& ListedIdentities::Lines(
    const std::vector<std::pair<std::string, FileIdentity>>& records) {
  lines_.clear();
  for (const auto& [name, identity] : records) {
    if (!lines_.empty()) lines_ += '\n';
    AppendListedLine(lines_, name, identity);
  }
  return lines_;
}

void ListedIdentities::RecordAll(Platform& platform,
                                 const std::vector<std::pair<std::string, FileIdentity>>& records) {
  if (records.empty()) return;
  WaitForReading();
  // The lines go out as one text: the file gets them whole, one after the other.
  platform.AppendOwnLine(kListedIdentitiesFile, Lines(records));
  Joined(records);
}

DiskFlush ListedIdentities::StartRecordAll(
    DiskShortcuts& shortcuts, const std::vector<std::pair<std::string, FileIdentity>>& records) {
  if (records.empty()) return 0;
  WaitForReading();
  const DiskFlush flush = shortcuts.StartAppendOwnLine(kListedIdentitiesFile, Lines(records));
  Joined(records);
  return flush;
}

}  // namespace quillar
