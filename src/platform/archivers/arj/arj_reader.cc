#include "platform/archivers/arj/arj_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/archivers/arj/arj_decoder.h"
#include "platform/archivers/content_digest.h"
#include "platform/archivers/crc32.h"
#include "platform/archivers/kept_digests.h"
#include "platform/archivers/little_endian.h"
#include "platform/dos/file_times.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"

namespace quillar {
namespace {

constexpr std::size_t kMaxHeader = 2600;  // the largest basic header arj reads
constexpr std::size_t kFixedPart = 30;    // a basic header's fixed fields
// A self-extracting archive has its program in front: arj finds the main header behind it.
// Past this far the search is left to arj itself.
constexpr std::uint64_t kSearchLimit = std::uint64_t{1} << 20;
constexpr int kMainHeaderType = 2;
constexpr int kNewestVersion = 11;  // the newest format version arj extracts
// Flags whose only meaning is for the names or for backups: "/" for path separators, and
// a file marked as a backup. Every other flag (garbled, volumes, a continued file,
// security envelopes, dual names) is left to arj.
constexpr int kKnownFlags = 0x10 | 0x20;

// arj's exit statuses.
constexpr int kStatusNoMembers = 1;
constexpr int kStatusFatal = 2;
constexpr int kStatusCrc = 3;
constexpr int kStatusNotArchive = 9;

// An archive open for reading at offsets: a file, or its bytes in memory.
class ArchiveFile {
 public:
  explicit ArchiveFile(const ArjSource& source) {
    if (source.file == nullptr) {
      bytes_ = source.bytes;
      size_ = bytes_.size();
      in_memory_ = true;
      return;
    }
    // Before the file is looked at: a change after this shows in its times once they settle.
    const ReadStart started = ReadStartsNow();
    fd_ = Fd(::open(source.file->c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.valid()) ThrowIfOutOfResources(errno, "cannot open " + source.file->string());
    struct stat info;
    if (fd_.valid() && ::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = static_cast<std::uint64_t>(info.st_size);
      regular_ = true;
      if (source.hasher != nullptr && source.digests != nullptr) {
        sha256_.emplace(*source.hasher, fd_.get(), info, started);
        sha256_->ReadsInOrder();  // a walk goes from header to header
        digests_ = source.digests;
      }
    }
  }
  bool ok() const { return in_memory_ || (fd_.valid() && regular_); }
  std::uint64_t size() const { return size_; }
  // Keeps the digest of the file as it was read (ArjSource::digests); once, at the walk's end.
  void KeepDigest() {
    if (!sha256_) return;
    if (std::optional<Sha256> digest = sha256_->Finish()) {
      digests_->Remember(sha256_->read_from(), *digest);
    }
    sha256_.reset();
  }

  // Up to `count` bytes at `offset`: fewer at the end of the file or on an error.
  std::size_t ReadAt(std::uint64_t offset, void* into, std::size_t count) const {
    if (in_memory_) {
      if (offset >= size_) return 0;
      const std::size_t got =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
      std::memcpy(into, bytes_.data() + offset, got);
      return got;
    }
    std::size_t done = 0;
    while (done < count && offset + done < size_) {
      ssize_t got = ::pread(fd_.get(), static_cast<char*>(into) + done, count - done,
                            static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (sha256_) sha256_->Read(offset, std::string_view(static_cast<const char*>(into), done));
    return done;
  }
  // `count` bytes at `offset` in `view`: the bytes in memory themselves, or `buffer` read
  // from the file. False when fewer are there; `view` then holds those.
  bool ReadExactly(std::uint64_t offset, std::size_t count, std::string& buffer,
                   std::string_view& view) const {
    if (in_memory_) {
      view = offset >= size_ ? std::string_view() : bytes_.substr(offset, count);
      return view.size() == count;
    }
    buffer.resize(count);
    std::size_t got = ReadAt(offset, buffer.data(), count);
    buffer.resize(got);
    view = buffer;
    return got == count;
  }

 private:
  Fd fd_;
  std::string_view bytes_;
  std::uint64_t size_ = 0;
  bool regular_ = false;
  bool in_memory_ = false;
  // Mutable: reading is what hashes it.
  mutable std::optional<StreamedSha256> sha256_;
  KeptDigests* digests_ = nullptr;
};

// A member's packed bytes: at most its packed size, and nothing past the file.
class MemberInput : public ArjInput {
 public:
  MemberInput(const ArchiveFile& file, std::uint64_t offset, std::uint64_t size)
      : file_(file), offset_(offset), left_(size) {}
  std::size_t Read(unsigned char* into, std::size_t most) override {
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(most, left_));
    std::size_t got = count == 0 ? 0 : file_.ReadAt(offset_, into, count);
    offset_ += got;
    left_ = got < count ? 0 : left_ - got;
    return got;
  }

 private:
  const ArchiveFile& file_;
  std::uint64_t offset_;
  std::uint64_t left_;
};

class Walker {
 public:
  Walker(const ArjSource& archive, std::optional<std::chrono::steady_clock::time_point> deadline)
      : file_(archive), decoded_(archive.decoded), deadline_(deadline) {}

  ArjWalk Run(const std::function<ArjMemberUse(const ArjMember&)>& use,
              const std::function<void(const ArjMember&, std::optional<std::string>)>& keep) {
    if (!FindMainHeader()) return walk_;
    std::size_t members = 0;
    for (;;) {
      std::optional<ArjMember> member = NextHeader();
      if (!member) break;
      ++members;
      std::uint64_t data = at_;
      member->data_offset = data;
      at_ += member->packed_size;
      ArjMemberUse wanted = use(*member);
      if (wanted == ArjMemberUse::kSkip || !member->is_plain_file()) continue;
      if (wanted == ArjMemberUse::kKeep && decoded_ != nullptr) {
        // Decoded and checked by an earlier walk over the same bytes.
        const auto found = decoded_->find(data);
        if (found != decoded_->end() && found->second.size() == member->original_size) {
          keep(*member, found->second);
          continue;
        }
      }
      std::optional<std::string> bytes = Decode(*member, data, wanted == ArjMemberUse::kKeep);
      if (walk_.hand_over || walk_.out_of_time) return walk_;
      if (walk_.header_status != 0) break;
      if (wanted == ArjMemberUse::kKeep) keep(*member, std::move(bytes));
    }
    if (walk_.hand_over || walk_.out_of_time) return walk_;
    if (members == 0 && walk_.header_status == 0) {
      walk_.header_status = kStatusNoMembers;
      if (walk_.reason.empty()) walk_.reason = "no members";
    }
    if (walk_.status == 0) walk_.status = walk_.header_status;
    // A damaged archive is listed nowhere: its digest is never asked for.
    if (walk_.status == 0) file_.KeepDigest();
    return walk_;
  }

 private:
  void HandOver(std::string reason) {
    walk_.hand_over = true;
    walk_.reason = std::move(reason);
  }
  // An error in the headers ends the walk; the first error's status stays.
  void HeaderError(int status, std::string reason) {
    walk_.header_status = status;
    DataError(status, std::move(reason));
  }
  void DataError(int status, std::string reason) {
    if (walk_.status != 0) return;
    walk_.status = status;
    walk_.reason = std::move(reason);
  }

  // The extended headers after a basic header, up to an empty one: skipped, with their CRCs
  // checked.
  bool SkipExtendedHeaders() {
    std::string buffer;
    std::string_view bytes;
    for (;;) {
      if (!file_.ReadExactly(at_, 2, buffer, bytes)) {
        HeaderError(kStatusFatal, "unexpected end of archive");
        return false;
      }
      at_ += 2;
      std::size_t size = Little(bytes, 0, 2);
      if (size == 0) return true;
      if (!file_.ReadExactly(at_, size + 4, buffer, bytes)) {
        HeaderError(kStatusFatal, "unexpected end of archive");
        return false;
      }
      if (Little(bytes, size, 4) != Crc32(bytes.substr(0, size))) {
        HandOver("an extended header fails its CRC");
        return false;
      }
      at_ += size + 4;
    }
  }

  // Flags, version and file type this reader knows; else the archive goes to arj.
  bool Known(std::string_view header, bool main) {
    int flags = static_cast<unsigned char>(header[4]);
    if ((flags & ~kKnownFlags) != 0) {
      HandOver("ARJ flags " + std::to_string(flags));
      return false;
    }
    if (static_cast<unsigned char>(header[2]) > kNewestVersion) {
      HandOver("ARJ version " + std::to_string(static_cast<unsigned char>(header[2])));
      return false;
    }
    std::size_t first = static_cast<unsigned char>(header[0]);
    if (first < kFixedPart || first > header.size() ||
        header.find('\0', first) == std::string_view::npos) {
      HandOver("an ARJ header of an unknown layout");
      return false;
    }
    // The chapter bytes: an archive of chapters keeps several states of its members.
    if (header[28] != 0 || header[29] != 0) {
      HandOver("ARJ chapters");
      return false;
    }
    if (main) return true;
    int type = static_cast<unsigned char>(header[6]);
    if (type != 0 && type != 1 && type != 3 && type != 6) {
      HandOver("ARJ file type " + std::to_string(type));
      return false;
    }
    int method = static_cast<unsigned char>(header[5]);
    if (method > 4) {
      HandOver("ARJ method " + std::to_string(method));
      return false;
    }
    return true;
  }

  // The first "60 EA" whose header checks out begins the archive; it must be a main header.
  // Before it, a candidate that is empty or that the file cuts short, or a file without any
  // header, is left to arj: only a file without a single "60 EA" is plainly no archive.
  bool FindMainHeader() {
    if (!file_.ok()) {
      HandOver("cannot be opened");
      return false;
    }
    std::string buffer;
    std::string_view front;
    file_.ReadExactly(0, static_cast<std::size_t>(std::min(file_.size(), kSearchLimit)), buffer,
                      front);
    bool candidates = false;
    for (std::size_t at = front.find("\x60\xEA"); at != std::string_view::npos;
         at = front.find("\x60\xEA", at + 1)) {
      candidates = true;
      if (at + 4 > front.size()) break;
      std::size_t size = Little(front, at + 2, 2);
      if (size > kMaxHeader) continue;
      if (size == 0 || at + 8 + size > front.size()) break;
      std::string_view header(front.data() + at + 4, size);
      if (Little(front, at + 4 + size, 4) != Crc32(header)) continue;
      if (size < kFixedPart || static_cast<unsigned char>(header[6]) != kMainHeaderType) {
        HandOver("the first ARJ header is not a main header");
        return false;
      }
      if (!Known(header, true)) return false;
      at_ = at + 8 + size;
      return SkipExtendedHeaders();
    }
    if (candidates || file_.size() > kSearchLimit) {
      HandOver("no ARJ main header found");
    } else {
      HeaderError(kStatusNotArchive, "not an ARJ archive");
    }
    return false;
  }

  // The next local header, or nothing at the end of the archive or on an error.
  std::optional<ArjMember> NextHeader() {
    std::string buffer;
    std::string_view bytes;
    if (!file_.ReadExactly(at_, 4, buffer, bytes)) {
      HeaderError(kStatusFatal, "unexpected end of archive");
      return std::nullopt;
    }
    std::size_t size = Little(bytes, 2, 2);
    if (static_cast<unsigned char>(bytes[0]) != 0x60 ||
        static_cast<unsigned char>(bytes[1]) != 0xEA || size > kMaxHeader) {
      HeaderError(kStatusFatal, "bad header");
      return std::nullopt;
    }
    if (size == 0) return std::nullopt;
    std::string_view header;
    if (!file_.ReadExactly(at_ + 4, size + 4, buffer, header)) {
      HeaderError(kStatusFatal, "unexpected end of archive");
      return std::nullopt;
    }
    if (Little(header, size, 4) != Crc32(header.substr(0, size))) {
      HeaderError(kStatusCrc, "header CRC error");
      return std::nullopt;
    }
    header = header.substr(0, size);
    if (size < kFixedPart) {
      HandOver("an ARJ header of an unknown layout");
      return std::nullopt;
    }
    if (!Known(header, false)) return std::nullopt;
    at_ += 4 + size + 4;
    if (!SkipExtendedHeaders()) return std::nullopt;
    ArjMember member;
    std::size_t first = static_cast<unsigned char>(header[0]);
    member.name = std::string(header.substr(first, header.find('\0', first) - first));
    member.host_os = static_cast<unsigned char>(header[3]);
    member.method = static_cast<unsigned char>(header[5]);
    member.file_type = static_cast<unsigned char>(header[6]);
    member.packed_size = Little(header, 12, 4);
    member.original_size = Little(header, 16, 4);
    member.crc = Little(header, 20, 4);
    if (member.method == 0 && member.packed_size != member.original_size &&
        member.is_plain_file()) {
      HandOver("a stored member whose sizes differ");
      return std::nullopt;
    }
    return member;
  }

  // Decodes one member's data and checks it; its bytes when `keep`.
  std::optional<std::string> Decode(const ArjMember& member, std::uint64_t data, bool keep) {
    std::uint32_t crc = Crc32({});
    std::string kept;
    auto sink = [&](std::string_view chunk) {
      crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()),
                                             static_cast<uInt>(chunk.size())));
      if (keep) kept.append(chunk);
      return true;
    };
    if (member.method == 0) {
      // A stored member that the file cuts short is a fatal error for arj, not a CRC error.
      constexpr std::size_t kChunk = 64 * 1024;
      std::string buffer;
      for (std::uint64_t done = 0; done < member.packed_size;) {
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, member.packed_size - done));
        std::string_view chunk;
        if (!file_.ReadExactly(data + done, count, buffer, chunk)) {
          // The next header would lie past the end too: a listing fails the same way.
          HeaderError(kStatusFatal, member.name + ": unexpected end of archive");
          return std::nullopt;
        }
        sink(chunk);
        done += count;
        if (deadline_ && std::chrono::steady_clock::now() > *deadline_) {
          walk_.out_of_time = true;
          return std::nullopt;
        }
      }
    } else {
      MemberInput input(file_, data, member.packed_size);
      ArjDecodeStatus status =
          DecodeArjData(member.method, input, member.original_size, sink, deadline_);
      if (status == ArjDecodeStatus::kOutOfTime) {
        walk_.out_of_time = true;
        return std::nullopt;
      }
      if (status != ArjDecodeStatus::kOk) {
        DataError(kStatusCrc, member.name + ": bad data");
        return std::nullopt;
      }
    }
    if (crc != member.crc) {
      DataError(kStatusCrc, member.name + ": CRC error");
      return std::nullopt;
    }
    return kept;
  }

  ArchiveFile file_;
  const ArjDecodedMembers* decoded_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::uint64_t at_ = 0;  // where the next header begins
  ArjWalk walk_;
};

}  // namespace

ArjWalk WalkArjArchive(
    const ArjSource& archive, const std::function<ArjMemberUse(const ArjMember&)>& use,
    const std::function<void(const ArjMember&, std::optional<std::string>)>& keep,
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  return Walker(archive, deadline).Run(use, keep);
}

}  // namespace quillar
