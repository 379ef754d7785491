#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillar {

/// The bytes of an archive: `read_at` copies up to `length` bytes from `offset` and returns
/// how many (0 at the end, -1 for a read error); `size` is the archive's length.
struct ByteSource {
  std::function<std::ptrdiff_t(std::uint64_t offset, char* buffer, std::size_t length)> read_at;
  std::uint64_t size = 0;
};

/// One member of an LZH archive, as its header gives it.
struct LhaMember {
  std::string name;    ///< folder and file name, "/" between them
  std::string method;  ///< "-lh5-" and the like
  std::uint64_t size = 0;
  std::uint16_t crc = 0;
  bool is_directory = false;
  bool is_regular = true;  ///< false for a directory and a link
};

/// How the reading of one member's bytes ended.
enum class LhaRead {
  kOk,           ///< every byte read and the CRC-16 matches
  kBadCrc,       ///< every byte read, the CRC-16 does not match
  kTruncated,    ///< the data ended before the member's length
  kUnsupported,  ///< a method the decoder does not know
  kTooLarge,     ///< more bytes than the limit asked for
  kTimedOut,     ///< the deadline passed
};

/// How the list of headers ended after the last member.
enum class LhaEnd {
  kClean,      ///< the end-of-archive byte, or the end of the file, where a header was due
  kBadHeader,  ///< bytes that are no header where the next header was due
  kCutShort,   ///< the file ends inside the data of the last member
  kNoArchive,  ///< not one header was found
};

/// Walks the members of an LZH archive (levels 0 to 3) over the lhasa library, with its own
/// account of where each header sits: the library takes a header it cannot read for the end
/// of the archive, so the end is judged here from the bytes. One member at a time.
class LhaReader {
 public:
  explicit LhaReader(ByteSource source);
  ~LhaReader();
  LhaReader(const LhaReader&) = delete;
  LhaReader& operator=(const LhaReader&) = delete;

  /// The next member; nothing after the last one (then End() says how the list ended).
  std::optional<LhaMember> Next();
  /// Decodes the current member, handing its bytes to `sink` (when given) in chunks; stops
  /// beyond `limit` bytes and at `deadline`.
  LhaRead Read(std::uint64_t limit, std::chrono::steady_clock::time_point deadline,
               const std::function<void(std::string_view)>& sink = nullptr);
  /// After Next() gave nothing: whether the archive ended where it should.
  LhaEnd End() const;
  /// The offset at which a header was due when the list ended.
  std::uint64_t end_offset() const { return next_header_; }

 private:
  struct Library;
  ByteSource source_;
  std::uint64_t position_ = 0;                       ///< offset the library reads at next
  std::pair<ByteSource*, std::uint64_t*> handle_{};  ///< what the stream callbacks get
  std::uint64_t next_header_ = 0;  ///< where the header after the current member is due
  int members_ = 0;
  std::unique_ptr<Library> library_;
};

/// The CRC-16 of LZH archives (polynomial 0xA001, reflected, from 0), continued from `crc`.
std::uint16_t Crc16(std::uint16_t crc, std::string_view bytes);

}  // namespace quillar
