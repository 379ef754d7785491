#include "platform/archivers/zip/zip_directory.h"

#include <string.h>

#include <optional>

#include "platform/archivers/little_endian.h"

namespace quillar {
namespace {

constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kCentralHeader = 46;
constexpr std::size_t kLocalHeader = 30;
constexpr std::uint32_t kEscape32 = 0xFFFFFFFF;
constexpr std::uint32_t kEscape16 = 0xFFFF;

// The last end record signature that starts in [lowest, before) of `bytes`; npos for none.
std::size_t SignatureBefore(std::string_view bytes, std::size_t before, std::size_t lowest) {
  while (before > lowest) {
    const void* found = memrchr(bytes.data() + lowest, 'P', before - lowest);
    if (found == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    if (bytes.compare(at, 4, "PK\x05\x06") == 0) return at;
    before = at;
  }
  return std::string_view::npos;
}

// One entry of the central directory.
struct Entry {
  std::uint32_t method;
  std::uint32_t crc;
  std::uint32_t packed;
  std::uint32_t size;
  std::uint32_t local;  // the local header's offset in the file
  bool plain;           // no ZIP64 fields, on the first disk
};

// Where the central directory's entries start and end in an archive, and how many there are.
struct Directory {
  std::size_t start;
  std::size_t end;
  std::uint32_t entries;
};

// The directory the one end record of `archive` names, with a comment that runs exactly to
// the end of the file; nothing when there is none, or another signature a reader might take.
std::optional<Directory> DirectoryIn(std::string_view archive) {
  if (archive.size() < kEndRecord) return std::nullopt;
  // A reader looks no further back than the longest comment.
  const std::size_t lowest =
      archive.size() > kZipEndRecordTail ? archive.size() - kZipEndRecordTail : 0;
  const std::size_t end = SignatureBefore(archive, archive.size() - kEndRecord + 1, lowest);
  if (end == std::string_view::npos ||
      end + kEndRecord + Little(archive, end + 20, 2) != archive.size() ||
      SignatureBefore(archive, end, lowest) != std::string_view::npos) {
    return std::nullopt;
  }
  const std::uint32_t disk = Little(archive, end + 4, 2);
  const std::uint32_t entries = Little(archive, end + 10, 2);
  const std::uint32_t size = Little(archive, end + 12, 4);
  const std::uint32_t offset = Little(archive, end + 16, 4);
  if (disk != 0 || entries == kEscape16 || size == kEscape32 || offset == kEscape32 ||
      std::uint64_t{offset} + size > end) {
    return std::nullopt;
  }
  return Directory{offset, end, entries};
}

// The entry at `at` of the directory in `bytes`, and where the next starts; nothing past its
// end.
std::optional<Entry> EntryAt(std::string_view bytes, std::size_t& at, std::size_t end) {
  if (at + kCentralHeader > end || bytes.compare(at, 4, "PK\x01\x02") != 0) return std::nullopt;
  Entry entry{};
  entry.method = Little(bytes, at + 10, 2);
  entry.crc = Little(bytes, at + 16, 4);
  entry.packed = Little(bytes, at + 20, 4);
  entry.size = Little(bytes, at + 24, 4);
  entry.local = Little(bytes, at + 42, 4);
  entry.plain = entry.packed != kEscape32 && entry.size != kEscape32 && entry.local != kEscape32 &&
                Little(bytes, at + 34, 2) == 0;
  at += kCentralHeader + Little(bytes, at + 28, 2) + Little(bytes, at + 30, 2) +
        Little(bytes, at + 32, 2);
  return entry;
}

}  // namespace

std::vector<std::uint64_t> MemberDataOffsets(std::string_view archive,
                                             const std::vector<ZipMember>& members) {
  std::vector<std::uint64_t> offsets(members.size(), kNoDataOffset);
  const std::optional<Directory> directory = DirectoryIn(archive);
  if (!directory || directory->entries != members.size()) return offsets;
  std::size_t at = directory->start;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ZipMember& member = members[i];
    const std::optional<Entry> entry = EntryAt(archive, at, directory->end);
    if (!entry) return offsets;
    if (!entry->plain || entry->method != static_cast<std::uint32_t>(member.method) ||
        entry->crc != member.crc || entry->packed != member.compressed_size ||
        entry->size != member.size) {
      continue;
    }
    const std::uint64_t local = entry->local;
    if (local + kLocalHeader > archive.size() || archive.compare(local, 4, "PK\x03\x04") != 0) {
      continue;
    }
    const std::uint64_t data =
        local + kLocalHeader + Little(archive, local + 26, 2) + Little(archive, local + 28, 2);
    if (data + entry->packed <= archive.size()) offsets[i] = data;
  }
  return offsets;
}

}  // namespace quillar
