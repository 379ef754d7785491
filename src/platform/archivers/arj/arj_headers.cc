#include "platform/archivers/arj/arj_headers.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "platform/archivers/crc32.h"
#include "platform/archivers/little_endian.h"

namespace quillar {
namespace {

constexpr std::size_t kMaxHeader = 2600;  // the largest basic header arj writes or reads
// A self-extracting archive has its program in front: the main header is searched for
// this far into the file.
constexpr std::size_t kSearchLimit = std::size_t{1} << 20;
constexpr unsigned char kVolumeFlag = 0x04;  // in the main header: more volumes follow
constexpr unsigned char kMainHeaderType = 2;

class VolumeReader {
 public:
  explicit VolumeReader(const std::filesystem::path& path) : in_(path, std::ios::binary) {}

  bool Read(std::string& bytes, std::size_t count) {
    bytes.resize(count);
    in_.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in_.gcount()));
    return bytes.size() == count;
  }
  bool Skip(std::uint64_t count) {
    in_.seekg(static_cast<std::streamoff>(count), std::ios::cur);
    return static_cast<bool>(in_);
  }
  bool Seek(std::uint64_t offset) {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in_);
  }
  bool ok() const { return static_cast<bool>(in_); }

  // One header at the current position: "60 EA", its size, the header, its CRC, then the
  // extended headers, skipped, up to an empty one. An empty basic header ends
  // the archive and gives an empty string; nothing on any fault.
  std::optional<std::string> Header() {
    std::string bytes;
    if (!Read(bytes, 4) || static_cast<unsigned char>(bytes[0]) != 0x60 ||
        static_cast<unsigned char>(bytes[1]) != 0xEA) {
      return std::nullopt;
    }
    std::size_t size = Little(bytes, 2, 2);
    if (size == 0) return std::string();
    std::string header;
    if (size > kMaxHeader || !Read(header, size) || !Read(bytes, 4) ||
        Little(bytes, 0, 4) != Crc32(header)) {
      return std::nullopt;
    }
    for (;;) {
      if (!Read(bytes, 2)) return std::nullopt;
      std::size_t extended = Little(bytes, 0, 2);
      if (extended == 0) break;
      if (!Skip(extended + 4)) return std::nullopt;
    }
    return header;
  }

 private:
  std::ifstream in_;
};

// Finds the main header: at the start, or after a self-extractor's program, where the first
// "60 EA" whose header checks out begins the archive.
std::optional<std::string> MainHeader(VolumeReader& reader) {
  std::string front;
  reader.Read(front, kSearchLimit);
  for (std::size_t at = front.find("\x60\xEA"); at != std::string::npos;
       at = front.find("\x60\xEA", at + 1)) {
    if (at + 4 > front.size()) break;
    std::size_t size = Little(front, at + 2, 2);
    if (size == 0 || size > kMaxHeader || at + 8 + size > front.size()) continue;
    std::string_view header(front.data() + at + 4, size);
    if (Little(front, at + 4 + size, 4) != Crc32(header)) continue;
    if (!reader.Seek(at)) return std::nullopt;
    std::optional<std::string> main = reader.Header();
    if (main && main->size() > 6 && static_cast<unsigned char>((*main)[6]) == kMainHeaderType) {
      return main;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The stored name of a basic header: after its fixed part, up to the first NUL.
std::optional<std::string> StoredName(const std::string& header) {
  std::size_t first = static_cast<unsigned char>(header[0]);
  if (first < 30 || first >= header.size()) return std::nullopt;
  std::size_t end = header.find('\0', first);
  if (end == std::string::npos) return std::nullopt;
  return header.substr(first, end - first);
}

// The n-th further volume: "NAME.A01" beside "NAME.ARJ", in the case of the extension.
std::filesystem::path VolumePath(const std::filesystem::path& archive, int number) {
  std::string extension = archive.extension().string();
  char letter = extension.size() > 1 && extension[1] >= 'a' && extension[1] <= 'z' ? 'a' : 'A';
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%c%02d", letter, number);
  std::filesystem::path volume = archive;
  volume.replace_extension(suffix);
  return volume;
}

}  // namespace

std::optional<ArjHeaderListing> ReadArjHeaders(const std::filesystem::path& archive) {
  ArjHeaderListing listing;
  constexpr int kMostVolumes = 99;
  for (int number = 0; number <= kMostVolumes; ++number) {
    std::filesystem::path path = number == 0 ? archive : VolumePath(archive, number);
    VolumeReader reader(path);
    if (!reader.ok()) return std::nullopt;
    listing.volumes.push_back(path);
    std::optional<std::string> main = MainHeader(reader);
    if (!main || main->size() < 30) return std::nullopt;
    for (;;) {
      std::optional<std::string> header = reader.Header();
      if (!header) return std::nullopt;
      if (header->empty()) break;
      if (header->size() < 30) return std::nullopt;
      std::optional<std::string> name = StoredName(*header);
      if (!name) return std::nullopt;
      listing.names.push_back(std::move(*name));
      if (!reader.Skip(Little(*header, 12, 4))) return std::nullopt;
    }
    if ((static_cast<unsigned char>((*main)[4]) & kVolumeFlag) == 0) return listing;
  }
  return std::nullopt;
}

}  // namespace quillar
