#include "platform/archivers/zip/zip_archive.h"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <new>

#include "platform/archivers/content_digest.h"
#include "platform/archivers/crc32.h"
#include "platform/archivers/file_stamp.h"
#include "platform/archivers/kept_digests.h"
#include "platform/archivers/lookahead_budget.h"
#include "platform/archivers/member_names.h"
#include "platform/archivers/zip/libzip_calls.h"
#include "platform/archivers/zip/reduce_decoder.h"
#include "platform/archivers/zip/zip_directory.h"
#include "platform/archivers/zip/zip_file_source.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"

namespace quillar {
namespace {

constexpr std::uint8_t kOpsysDos = 0;

constexpr std::uint8_t kOpsysUnix = 3;

std::string LibzipError(int code) {
  zip_error_t error;
  Libzip().error_init_with_code(&error, code);
  std::string text = Libzip().error_strerror(&error);
  Libzip().error_fini(&error);
  return text;
}

// Regular unless the stored attributes say otherwise: a Unix type other than a regular
// file, or the DOS directory or volume label bits.
bool IsRegular(zip_t* handle, zip_uint64_t index, const std::string& name) {
  if (!name.empty() && name.back() == '/') return false;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (Libzip().file_get_external_attributes(handle, index, 0, &opsys, &attributes) != 0)
    return true;
  if (opsys == kOpsysUnix) {
    unsigned mode = attributes >> 16;
    if ((mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG) return false;
  }
  // The systems that keep DOS attributes in the low byte: DOS, Unix (Info-ZIP), OS/2, NTFS,
  // VFAT.
  if (opsys == kOpsysDos || opsys == kOpsysUnix || opsys == 6 || opsys == 10 || opsys == 14) {
    if (attributes & 0x18) return false;  // directory, volume label
  }
  return true;
}

}  // namespace

// The state of a streaming inflate and the buffer it writes to: small enough to stay in the
// core's cache, and used again for every member of the archive.
struct ZipArchive::Streamer {
  static constexpr std::size_t kChunk = 128 * 1024;
  inflate_state state;
  std::uint8_t out[kChunk];
};

ZipArchive::ZipArchive(zip_t* handle, std::unique_ptr<Bytes> data)
    : handle_(handle), data_(std::move(data)) {}

ZipArchive::~ZipArchive() {
  if (handle_ != nullptr) Libzip().discard(handle_);
  if (inflater_ != nullptr) libdeflate_free_decompressor(inflater_);
}

void ZipArchive::LetBytesGo() {
  if (handle_ != nullptr) Libzip().discard(handle_);
  handle_ = nullptr;
  if (inflater_ != nullptr) libdeflate_free_decompressor(inflater_);
  inflater_ = nullptr;
  data_offsets_.reset();
  streamer_.reset();
  data_.reset();
  file_.reset();
}

std::optional<FileIdentity> ZipArchive::ReadFrom() const {
  if (!read_known_) return std::nullopt;
  return FileIdentityOf(read_from_);
}

void ZipArchive::KeepDigest(const Sha256Hasher& hasher, KeptDigests& digests) {
  if (data_) {
    digests.RememberWhole(hasher, read_from_, started_, data_->view());
  } else if (file_) {
    if (std::optional<Sha256> digest = file_->Digest())
      digests.Remember(file_->read_from(), *digest);
  }
}

bool ZipArchive::Holds(const ZipMember& member) const {
  if (handle_ != nullptr) return true;
  const MemberDecoder decoder = DecoderFor(member);
  if (decoder == MemberDecoder::kUnzip || decoder == MemberDecoder::kNobody) return true;
  for (const auto& [index, bytes] : decoded_) {
    if (index == member.index) return true;
  }
  return false;
}

namespace {

// Archives up to kReadAtOnce are read in one go and opened from memory: libzip reads a file
// in many small seeks and reads, and a BBS collection is mostly archives of a few KB.

// A member opened for reading, closed when it goes.
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { Libzip().fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

}  // namespace

std::unique_ptr<ZipArchive::Bytes> ZipArchive::ReadSmallFile(const std::filesystem::path& path,
                                                             struct stat* read_from,
                                                             ReadStart* started,
                                                             BudgetBuffer* into) {
  // Before the file is looked at: a change after this shows in its times once they settle.
  if (started != nullptr) *started = ReadStartsNow();
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    ThrowIfOutOfResources(errno, "cannot open " + path.string());
    return nullptr;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kReadAtOnce) {
    return nullptr;
  }
  if (read_from != nullptr) *read_from = st;
  auto data = std::make_unique<Bytes>();
  data->size = static_cast<std::size_t>(st.st_size);
  // Not zeroed: the file's bytes are read over it.
  char* buffer = nullptr;
  if (into != nullptr && into->data() != nullptr && into->capacity() >= data->size) {
    data->kept = std::move(*into);
    buffer = data->kept.data();
  } else {
    data->own.reset(new char[data->size + 1]);
    buffer = data->own.get();
  }
  std::size_t done = 0;
  while (done < data->size) {
    const ssize_t n = read(fd.get(), buffer + done, data->size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A file that changed size under us is read by libzip itself.
  if (done != data->size) return nullptr;
  return data;
}

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::filesystem::path& path,
                                             std::string& reason) {
  return OpenReading(path, reason, nullptr, nullptr);
}

std::shared_ptr<ZipArchive> ZipArchive::OpenShared(const std::filesystem::path& path,
                                                   std::string& reason, const struct stat* status,
                                                   KeptZipArchive* kept,
                                                   const std::vector<std::string>* wanted,
                                                   const Sha256Hasher* hasher) {
  if (kept == nullptr) return OpenReading(path, reason, nullptr, nullptr, nullptr, nullptr, hasher);
  KeptZipArchive& last = *kept;
  if (last.archive) {
    struct stat now;
    if (status == nullptr && stat(path.c_str(), &now) == 0) status = &now;
    if (status != nullptr && SameFileStamp(*status, last.read_from) &&
        last.archive->HoldsAll(wanted)) {
      return last.archive;
    }
  }
  last.archive.reset();
  struct stat read_from {};
  ReadStart started;
  std::shared_ptr<ZipArchive> archive =
      OpenReading(path, reason, &read_from, &started, nullptr, nullptr, hasher);
  if (archive) archive->keep_members_ = true;
  if (archive && archive->data_ && StampSettled(read_from, started)) last = {read_from, archive};
  return archive;
}

std::shared_ptr<ZipArchive> ZipArchive::OpenInMemory(const std::filesystem::path& path,
                                                     struct stat& read_from,
                                                     std::optional<Unopened>* unopened,
                                                     BudgetBuffer* bytes) {
  std::string reason;
  read_from = {};
  std::shared_ptr<ZipArchive> archive =
      OpenReading(path, reason, &read_from, nullptr, unopened, bytes);
  if (!archive || !archive->data_) return nullptr;
  archive->keep_members_ = true;
  return archive;
}

std::shared_ptr<ZipArchive> ZipArchive::Keep(KeptZipArchive& kept,
                                             std::shared_ptr<ZipArchive> archive,
                                             const struct stat& read_from) {
  std::shared_ptr<ZipArchive> replaced = std::move(kept.archive);
  kept = {read_from, std::move(archive)};
  return replaced;
}

std::unique_ptr<ZipArchive> ZipArchive::OpenReading(const std::filesystem::path& path,
                                                    std::string& reason, struct stat* read_from,
                                                    ReadStart* started,
                                                    std::optional<Unopened>* unopened,
                                                    BudgetBuffer* into,
                                                    const Sha256Hasher* hasher) {
  int code = 0;
  struct stat small_from {};
  ReadStart small_started;
  std::unique_ptr<Bytes> data = ReadSmallFile(path, &small_from, &small_started, into);
  if (read_from != nullptr) *read_from = small_from;
  if (started != nullptr) *started = small_started;
  std::unique_ptr<ZipFileSource> file;
  zip_t* handle = nullptr;
  if (data) {
    zip_error_t error;
    Libzip().error_init(&error);
    zip_source_t* source = Libzip().source_buffer_create(data->data(), data->size, 0, &error);
    if (source != nullptr) {
      handle = Libzip().open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
      if (handle == nullptr) Libzip().source_free(source);
    }
    code = Libzip().error_code_zip(&error);
    Libzip().error_fini(&error);
  } else if ((file = ZipFileSource::Open(path, hasher))) {
    // Read through a file of our own, which hashes what libzip reads.
    if (read_from != nullptr) *read_from = file->read_from();
    zip_error_t error;
    Libzip().error_init(&error);
    zip_source_t* source = file->NewSource(&error);
    if (source != nullptr) {
      handle = Libzip().open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
      if (handle == nullptr) Libzip().source_free(source);
    }
    code = Libzip().error_code_zip(&error);
    Libzip().error_fini(&error);
  } else {
    // Not to be opened: libzip says why, in its own words.
    handle = Libzip().open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  }
  if (handle == nullptr) {
    reason = LibzipError(code);
    if (unopened != nullptr && data) {
      *unopened = Unopened{reason, HasZipEndRecord(data->view())};
    }
    return nullptr;
  }
  std::unique_ptr<ZipArchive> archive(new ZipArchive(handle, std::move(data)));
  if (file) file->Opened();
  archive->file_ = std::move(file);
  archive->read_known_ = archive->data_ != nullptr || archive->file_ != nullptr;
  archive->read_from_ = archive->file_ ? archive->file_->read_from() : small_from;
  archive->started_ = small_started;
  zip_int64_t count = Libzip().get_num_entries(handle, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    Libzip().stat_init(&stat);
    if (Libzip().stat_index(handle, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
      reason = Libzip().strerror(handle);
      return nullptr;
    }
    ZipMember member;
    member.index = static_cast<std::uint64_t>(i);
    member.name = stat.name ? stat.name : "";
    member.method = stat.comp_method;
    member.encryption = stat.encryption_method;
    member.size = stat.size;
    member.compressed_size = stat.comp_size;
    member.crc = stat.crc;
    member.modified = stat.mtime;
    member.is_directory = !member.name.empty() && member.name.back() == '/';
    member.is_regular = IsRegular(handle, member.index, member.name);
    archive->members_.push_back(std::move(member));
  }
  return archive;
}

bool HasZipEndRecord(std::string_view bytes) {
  if (bytes.size() > kZipEndRecordTail) bytes.remove_prefix(bytes.size() - kZipEndRecordTail);
  return bytes.find("PK\x05\x06") != std::string_view::npos;
}

MemberDecoder DecoderFor(const ZipMember& member) {
  if (member.encryption != ZIP_EM_NONE) return MemberDecoder::kNobody;
  if (Libzip().compression_method_supported(member.method, 0)) return MemberDecoder::kLibzip;
  if (member.method >= 2 && member.method <= 5) return MemberDecoder::kReduce;
  // The methods Info-ZIP unzip reads beyond libzip: Shrink, Implode, Deflate64, bzip2.
  if (member.method == 1 || member.method == 6 || member.method == 9 || member.method == 12) {
    return MemberDecoder::kUnzip;
  }
  return MemberDecoder::kNobody;
}

std::string MethodName(int method) {
  switch (method) {
    case 0:
      return "Stored";
    case 1:
      return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduce" + std::to_string(method - 1);
    case 6:
      return "Implode";
    case 8:
      return "Deflate";
    case 9:
      return "Deflate64";
    case 12:
      return "BZip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstd";
    case 95:
      return "XZ";
    default:
      return "method " + std::to_string(method);
  }
}

ReadOutcome ZipArchive::Read(const ZipMember& member, std::uint64_t limit,
                             const std::function<void(std::string_view)>& consume) {
  for (const auto& [index, bytes] : decoded_) {
    if (index == member.index && bytes.size() <= limit && member.size <= limit) {
      if (consume) consume(bytes);
      return {};
    }
  }
  // A small member of an archive held in memory is kept as decoded: the test reads every
  // member, and the extraction after it takes FILE_ID.DIZ from here instead of decoding it
  // again on the thread that waits for it.
  if (data_ == nullptr || !keep_members_ || member.size > kKeptMemberBytes ||
      decoded_bytes_ + member.size > kKeptBytes) {
    return Decode(member, limit, consume);
  }
  std::string bytes;
  bool keep = true;
  const ReadOutcome outcome = Decode(member, limit, [&](std::string_view chunk) {
    // The directory's size may be false: what grows past the bound is not kept.
    keep = keep && bytes.size() + chunk.size() <= kKeptMemberBytes;
    if (keep) bytes.append(chunk);
    if (consume) consume(chunk);
  });
  if (outcome.status == ReadStatus::kOk && keep) {
    decoded_bytes_ += bytes.size();
    decoded_.emplace_back(member.index, std::move(bytes));
  }
  return outcome;
}

bool ZipArchive::HoldsAll(const std::vector<std::string>* wanted) const {
  if (handle_ != nullptr) return true;
  if (wanted == nullptr) return false;
  for (const ZipMember& member : members_) {
    if (Holds(member)) continue;
    const std::optional<std::string> dos_name = TopLevelDosName(member.name);
    if (dos_name && MatchesAnyPattern(*wanted, *dos_name)) return false;
  }
  return true;
}

ReadOutcome ZipArchive::Decode(const ZipMember& member, std::uint64_t limit,
                               const std::function<void(std::string_view)>& consume) {
  // An archive whose bytes went reads only what it kept: see HoldsAll.
  if (handle_ == nullptr) return {ReadStatus::kNotInProcess, {}};
  switch (DecoderFor(member)) {
    case MemberDecoder::kLibzip:
      // A test wants no bytes: checked where the member lies, without a buffer of its size.
      if (member.size <= limit && !consume && CheckInPlace(member)) return {};
      if (member.size <= limit && InflateWhole(member, consume)) return {};
      return ReadWithLibzip(member, limit, consume);
    case MemberDecoder::kReduce:
      return ReadReduced(member, limit, consume);
    default:
      return {ReadStatus::kNotInProcess, {}};
  }
}

bool ZipArchive::InflateWhole(const ZipMember& member,
                              const std::function<void(std::string_view)>& consume) {
  constexpr int kDeflate = 8;
  if (data_ == nullptr || member.method != kDeflate || member.size > kInflateWholeBytes ||
      member.compressed_size > data_->size) {
    return false;
  }
  if (deadline_ && std::chrono::steady_clock::now() > *deadline_) return false;
  if (inflater_ == nullptr && (inflater_ = libdeflate_alloc_decompressor()) == nullptr) {
    return false;
  }
  const auto packed_size = static_cast<std::size_t>(member.compressed_size);
  const auto size = static_cast<std::size_t>(member.size);
  // The packed data are read where they lie in the archive held in memory; only a member
  // whose place is not plain from the headers is copied out through libzip.
  const std::uint64_t offset = DataOffsetOf(member);
  const bool in_place = offset != kNoDataOffset;
  const char* packed = in_place ? data_->data() + offset : nullptr;
  // From the budget when there is one (buffers used before, and no more than it allows),
  // else new; not zeroed either way: every byte is written before it is read.
  BudgetBuffer packed_kept;
  BudgetBuffer bytes_kept;
  std::unique_ptr<char[]> packed_own;
  std::unique_ptr<char[]> bytes_own;
  char* bytes = nullptr;
  if (inflate_budget_ != nullptr) {
    if (!in_place && !(packed_kept = inflate_budget_->TakeBuffer(packed_size + 1))) return false;
    if (!(bytes_kept = inflate_budget_->TakeBuffer(size + 1))) return false;
    bytes = bytes_kept.data();
  } else {
    try {
      if (!in_place) packed_own.reset(new char[packed_size + 1]);
      bytes_own.reset(new char[size + 1]);
    } catch (const std::bad_alloc&) {
      return false;  // inflated as it is read, in a fixed amount of memory
    }
    bytes = bytes_own.get();
  }
  if (!in_place) {
    char* copy = packed_kept ? packed_kept.data() : packed_own.get();
    const ZipFile file(Libzip().fopen_index(handle_, member.index, ZIP_FL_COMPRESSED));
    if (!file) return false;
    std::size_t got = 0;
    while (got < packed_size) {
      const zip_int64_t n = Libzip().fread(file.get(), copy + got, packed_size - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    packed = copy;
  }
  std::size_t inflated = 0;
  if (libdeflate_deflate_decompress(inflater_, packed, packed_size, bytes, size, &inflated) !=
          LIBDEFLATE_SUCCESS ||
      inflated != size || libdeflate_crc32(0, bytes, size) != member.crc) {
    return false;
  }
  if (consume) consume(std::string_view(bytes, size));
  return true;
}

std::uint64_t ZipArchive::DataOffsetOf(const ZipMember& member) {
  if (!data_offsets_) data_offsets_ = MemberDataOffsets(data_->view(), members_);
  return member.index < data_offsets_->size() ? (*data_offsets_)[member.index] : kNoDataOffset;
}

bool ZipArchive::CheckInPlace(const ZipMember& member) {
  constexpr int kStored = 0;
  constexpr int kDeflate = 8;
  if (data_ == nullptr || (member.method != kStored && member.method != kDeflate) ||
      member.compressed_size > data_->size) {
    return false;
  }
  const std::uint64_t offset = DataOffsetOf(member);
  if (offset == kNoDataOffset) return false;
  const auto* packed = reinterpret_cast<const std::uint8_t*>(data_->data() + offset);
  const auto packed_size = static_cast<std::size_t>(member.compressed_size);
  if (member.method == kStored) {
    return member.size == member.compressed_size &&
           libdeflate_crc32(0, packed, packed_size) == member.crc;
  }
  if (!streamer_) {
    try {
      // Not zeroed: the inflate's own start sets what it reads.
      streamer_.reset(new Streamer);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  inflate_state& state = streamer_->state;
  isal_inflate_init(&state);
  state.next_in = const_cast<std::uint8_t*>(packed);
  state.avail_in = static_cast<std::uint32_t>(packed_size);
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  for (;;) {
    state.next_out = streamer_->out;
    state.avail_out = Streamer::kChunk;
    const std::uint32_t in_before = state.avail_in;
    if (isal_inflate(&state) != ISAL_DECOMP_OK) return false;
    const std::size_t got = Streamer::kChunk - state.avail_out;
    total += got;
    // More than the directory says: a bomb or damage, for libzip to say which.
    if (total > member.size) return false;
    crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, streamer_->out, got));
    if (state.block_state == ISAL_BLOCK_FINISH) break;
    // Cut short: the input ran out before the stream ended.
    if (got == 0 && state.avail_in == in_before) return false;
    if (deadline_ && std::chrono::steady_clock::now() > *deadline_) return false;
  }
  return total == member.size && crc == member.crc;
}

ReadOutcome ZipArchive::ReadWithLibzip(const ZipMember& member, std::uint64_t limit,
                                       const std::function<void(std::string_view)>& consume) {
  if (member.size > limit) return {ReadStatus::kTooLarge, {}};
  // Closed however the reading ends, also when `consume` throws.
  const ZipFile owned(Libzip().fopen_index(handle_, member.index, 0));
  zip_file_t* file = owned.get();
  if (file == nullptr) return {ReadStatus::kDamaged, Libzip().strerror(handle_)};
  ReadOutcome outcome;
  std::uint64_t total = 0;
  char buffer[65536];
  while (true) {
    zip_int64_t got = Libzip().fread(file, buffer, sizeof buffer);
    if (got < 0) {
      outcome = {ReadStatus::kDamaged, Libzip().file_strerror(file)};
      break;
    }
    if (got == 0) break;
    if (deadline_ && std::chrono::steady_clock::now() > *deadline_) {
      outcome = {ReadStatus::kOutOfTime, "did not finish in time"};
      break;
    }
    total += static_cast<std::uint64_t>(got);
    if (total > limit) {
      outcome.status = ReadStatus::kTooLarge;
      break;
    }
    if (consume) consume(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  // libzip checks the CRC when the data ends; a stored size that does not match the data is
  // damage as well.
  if (outcome.status == ReadStatus::kOk && total != member.size) {
    outcome = {ReadStatus::kDamaged, "size does not match the directory"};
  }
  return outcome;
}

ReadOutcome ZipArchive::ReadReduced(const ZipMember& member, std::uint64_t limit,
                                    const std::function<void(std::string_view)>& consume) {
  if (member.size > limit) return {ReadStatus::kTooLarge, {}};
  // The compressed data can be no larger than the archive file itself; libzip has checked
  // that the member lies inside it.
  ZipFile owned(Libzip().fopen_index(handle_, member.index, ZIP_FL_COMPRESSED));
  zip_file_t* file = owned.get();
  if (file == nullptr) return {ReadStatus::kDamaged, Libzip().strerror(handle_)};
  std::string raw;
  char buffer[65536];
  zip_int64_t got = 0;
  while ((got = Libzip().fread(file, buffer, sizeof buffer)) > 0) {
    raw.append(buffer, static_cast<std::size_t>(got));
  }
  std::string error = got < 0 ? Libzip().file_strerror(file) : "";
  owned.reset();
  if (got < 0) return {ReadStatus::kDamaged, error};
  if (raw.size() != member.compressed_size) return {ReadStatus::kDamaged, "member data cut short"};
  ReduceResult result = DecodeReduce(raw, member.method, member.size, limit);
  switch (result.status) {
    case ReduceStatus::kOk:
      break;
    case ReduceStatus::kTooLarge:
      return {ReadStatus::kTooLarge, {}};
    case ReduceStatus::kTruncated:
      return {ReadStatus::kDamaged, "compressed data ends early"};
    default:
      return {ReadStatus::kDamaged, "invalid compressed data"};
  }
  if (Crc32(result.data) != member.crc) return {ReadStatus::kDamaged, "CRC error"};
  if (consume) consume(result.data);
  return {};
}

}  // namespace quillar
