#include "platform/archivers/other/lha_reader.h"

#include <lha_decoder.h>
#include <lha_reader.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace quillar {

struct LhaReader::Library {
  LHAInputStream* stream = nullptr;
  LHAReader* reader = nullptr;
  LHAFileHeader* current = nullptr;
  ~Library() {
    if (reader != nullptr) lha_reader_free(reader);
    if (stream != nullptr) lha_input_stream_free(stream);
  }
};

namespace {

// The library asks for whole blocks; a short count means the end of the file.
int ReadFor(void* handle, void* buffer, size_t length) {
  auto* self = static_cast<std::pair<ByteSource*, std::uint64_t*>*>(handle);
  ByteSource& source = *self->first;
  std::uint64_t& position = *self->second;
  std::size_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < length && position < source.size) {
    const std::ptrdiff_t got = source.read_at(position, out + done, length - done);
    if (got < 0) return done > 0 ? static_cast<int>(done) : -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    position += static_cast<std::uint64_t>(got);
  }
  return static_cast<int>(done);
}

// A skip past the end of the file fails: the library stops there.
int SkipFor(void* handle, size_t bytes) {
  auto* self = static_cast<std::pair<ByteSource*, std::uint64_t*>*>(handle);
  std::uint64_t& position = *self->second;
  if (bytes > self->first->size - std::min(position, self->first->size)) {
    position = self->first->size;
    return 0;
  }
  position += bytes;
  return 1;
}

void CloseFor(void*) {}

// ".." before a separator ("\\", "/", or the 0xFF of the folder field of headers of level 1
// and up) anywhere in the header as stored. The fixed fields cannot hold it by chance often;
// a false alarm only refuses one member.
bool HoldsParentStep(const std::uint8_t* raw, std::size_t length) {
  if (raw == nullptr) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(raw), length);
  for (std::size_t at = bytes.find(".."); at != std::string_view::npos;
       at = bytes.find("..", at + 1)) {
    const bool before = at == 0 || bytes[at - 1] == '\\' || bytes[at - 1] == '/' ||
                        bytes[at - 1] == '\xff' || static_cast<unsigned char>(bytes[at - 1]) < 0x20;
    const char next = at + 2 < bytes.size() ? bytes[at + 2] : '\0';
    const bool after =
        next == '\\' || next == '/' || next == '\xff' || static_cast<unsigned char>(next) < 0x20;
    if (before && after) return true;
  }
  return false;
}

constexpr LHAInputStreamType kStreamType = {&ReadFor, &SkipFor, &CloseFor};

}  // namespace

std::uint16_t Crc16(std::uint16_t crc, std::string_view bytes) {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned value = i;
      for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
      t[i] = static_cast<std::uint16_t>(value);
    }
    return t;
  }();
  for (unsigned char byte : bytes)
    crc = static_cast<std::uint16_t>(table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
  return crc;
}

LhaReader::LhaReader(ByteSource source) : source_(std::move(source)), library_(new Library) {
  handle_ = {&source_, &position_};
  library_->stream = lha_input_stream_new(&kStreamType, &handle_);
  if (library_->stream == nullptr) throw std::bad_alloc();
  library_->reader = lha_reader_new(library_->stream);
  if (library_->reader == nullptr) throw std::bad_alloc();
  // Folders come once, where they stand: nothing is ever written through the library.
  lha_reader_set_dir_policy(library_->reader, LHA_READER_DIR_PLAIN);
}

LhaReader::~LhaReader() = default;

std::optional<LhaMember> LhaReader::Next() {
  LHAFileHeader* header = lha_reader_next_file(library_->reader);
  library_->current = header;
  if (header == nullptr) return std::nullopt;
  ++members_;
  // The library has read exactly the header; the member's data follows it.
  next_header_ = position_ + header->compressed_length;
  LhaMember member;
  if (header->path != nullptr) member.name = header->path;
  if (header->filename != nullptr) member.name += header->filename;
  // The library drops the ".." steps of a stored name; a name that had one keeps a mark of
  // it, so that it is refused as a name outside the directory, as the other archivers do.
  if (HoldsParentStep(header->raw_data, header->raw_data_len)) member.name = "../" + member.name;
  member.method.assign(header->compress_method, strnlen(header->compress_method, 5));
  member.size = header->length;
  member.crc = header->crc;
  member.is_directory = member.method == LHA_COMPRESS_TYPE_DIR;
  member.is_regular = !member.is_directory && header->symlink_target == nullptr;
  return member;
}

LhaRead LhaReader::Read(std::uint64_t limit, std::chrono::steady_clock::time_point deadline,
                        const std::function<void(std::string_view)>& sink) {
  LHAFileHeader* header = library_->current;
  if (header == nullptr) return LhaRead::kTruncated;
  if (lha_decoder_for_name(header->compress_method) == nullptr) return LhaRead::kUnsupported;
  if (header->length > limit) return LhaRead::kTooLarge;
  std::array<char, 64 * 1024> buffer;
  std::uint64_t total = 0;
  std::uint16_t crc = 0;
  for (;;) {
    const std::size_t got = lha_reader_read(library_->reader, buffer.data(), buffer.size());
    if (got == 0) break;
    total += got;
    if (total > limit) return LhaRead::kTooLarge;
    const std::string_view chunk(buffer.data(), got);
    crc = Crc16(crc, chunk);
    if (sink) sink(chunk);
    if (std::chrono::steady_clock::now() > deadline) return LhaRead::kTimedOut;
  }
  if (total < header->length) return LhaRead::kTruncated;
  return crc == header->crc ? LhaRead::kOk : LhaRead::kBadCrc;
}

LhaEnd LhaReader::End() const {
  if (members_ == 0) return LhaEnd::kNoArchive;
  // A header is due here: the end-of-archive byte, or the file's end, closes the list
  // (anything after that byte is not the archive's).
  if (next_header_ > source_.size) return LhaEnd::kCutShort;
  if (next_header_ == source_.size) return LhaEnd::kClean;
  char byte = 1;
  if (source_.read_at(next_header_, &byte, 1) != 1) return LhaEnd::kBadHeader;
  return byte == 0 ? LhaEnd::kClean : LhaEnd::kBadHeader;
}

}  // namespace quillar
