#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/archivers/lookahead_budget.h"
#include "platform/dos/file_times.h"
#include "platform/interfaces/platform.h"

struct zip;
struct stat;
struct libdeflate_decompressor;

namespace quillar {

class KeptDigests;
class Sha256Hasher;
class ZipFileSource;

/// One member as the central directory describes it.
struct ZipMember {
  std::uint64_t index = 0;
  std::string name;  ///< as stored, "/" separated
  int method = 0;
  int encryption = 0;  ///< 0: not encrypted
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  std::int64_t modified = 0;  ///< seconds since the epoch, local time as stored
  bool is_directory = false;
  bool is_regular = true;  ///< false for a link, a device, a directory or a volume label
};

/// Who can decode a member.
enum class MemberDecoder {
  kLibzip,  ///< in process
  kReduce,  ///< in process, by our Reduce decoder
  kUnzip,   ///< only Info-ZIP unzip (Shrink, Implode, Deflate64, ...)
  kNobody,  ///< encrypted or a method nothing here reads
};

/// How reading a member in process ended.
enum class ReadStatus { kOk, kDamaged, kTooLarge, kNotInProcess, kOutOfTime };

struct ReadOutcome {
  ReadStatus status = ReadStatus::kOk;
  std::string reason;  ///< for kDamaged: what libzip or the decoder reported
};

class ZipArchive;

/// The ZIP archive read whole last and the file's status as it was read: see OpenShared.
struct KeptZipArchive {
  struct ::stat read_from {};
  std::shared_ptr<ZipArchive> archive;
};

/// A ZIP archive opened read-only with libzip's consistency checks.
class ZipArchive {
 public:
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  /// Opens the archive; nothing when libzip cannot read its directory (`reason` says why).
  static std::unique_ptr<ZipArchive> Open(const std::filesystem::path& path, std::string& reason);

  /// As `Open`, but the archive `kept` holds is opened again from memory while the file's
  /// stamp is the same, and one read whole is kept there once its times would show a later
  /// change: a test and the extraction after it read and parse the archive once, and its
  /// small members are decoded once. `status`, when given, is the file's status taken just
  /// before. Without `kept` (the run's shortcuts off), the same as `Open`. `wanted`, when
  /// given, are the patterns of the top-level members the caller reads; else it reads every
  /// member. A kept archive that let its bytes go is taken only when it holds what is
  /// wanted; else the file is read again. `hasher`, when given, hashes the file as it is read
  /// (see KeepDigest).
  static std::shared_ptr<ZipArchive> OpenShared(const std::filesystem::path& path,
                                                std::string& reason, const struct ::stat* status,
                                                KeptZipArchive* kept,
                                                const std::vector<std::string>* wanted = nullptr,
                                                const Sha256Hasher* hasher = nullptr);
  /// Archives up to this size are read whole at once and opened from memory.
  static constexpr off_t kReadAtOnce = off_t{8} << 20;

  /// What OpenInMemory found in a file it read but libzip could not open.
  struct Unopened {
    std::string reason;          ///< libzip's
    bool has_end_record = true;  ///< an end of central directory where a reader looks for it
  };
  /// Opens an archive read at once into memory; `read_from` gets the file's status as it was
  /// read. Nothing for a larger one, or when libzip cannot read it (then `unopened`, when
  /// given, says why, if the file was read whole). Safe on any thread.
  /// `bytes`, when given a buffer large enough, is what the file is read into; the archive
  /// keeps it.
  static std::shared_ptr<ZipArchive> OpenInMemory(const std::filesystem::path& path,
                                                  struct ::stat& read_from,
                                                  std::optional<Unopened>* unopened = nullptr,
                                                  BudgetBuffer* bytes = nullptr);
  /// Makes `archive`, read at `read_from`, the one `OpenShared` gives for that file from
  /// `kept`. Gives back the one it replaces.
  static std::shared_ptr<ZipArchive> Keep(KeptZipArchive& kept, std::shared_ptr<ZipArchive> archive,
                                          const struct ::stat& read_from);

  const std::vector<ZipMember>& members() const { return members_; }

  /// Keeps in `digests` the SHA-256 of the file as this archive read it: the bytes held when
  /// it was read whole, else those read through its file (opened with a hasher), what it did
  /// not read read now; when the file is still the one read and a later change would show in
  /// its times. Nothing is kept for an archive that let its bytes go.
  void KeepDigest(const Sha256Hasher& hasher, KeptDigests& digests);
  /// The identity of the file as this archive read it: the file read whole at once, or the one
  /// its own file reads. Nothing when libzip opened the path itself.
  std::optional<FileIdentity> ReadFrom() const;
  /// The whole archive, when it was read at once into memory; empty otherwise.
  std::string_view held_bytes() const { return data_ ? data_->view() : std::string_view(); }

  /// Lets the bytes of an archive held in memory go, and libzip's handle with them, keeping
  /// its members and the small ones read without fault: what a later extraction of its
  /// description needs, without holding the whole archive until then.
  void LetBytesGo();
  /// True when `member` can be read: the archive is open, or the member was kept when its
  /// bytes went, or reading it needs no bytes held here (a host program's or nobody's).
  bool Holds(const ZipMember& member) const;

  /// After this moment a read stops with kOutOfTime (a bomb of overlapping members can
  /// expand to terabytes).
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

  /// The largest member of an archive held in memory that is inflated whole in one go; larger
  /// ones are inflated as they are read.
  static constexpr std::uint64_t kInflateWholeBytes = std::uint64_t{8} << 20;
  /// While set, a member is inflated whole only when `budget` has room for its unpacked
  /// bytes, and for its packed ones when they are copied out (claimed while it is inflated);
  /// else as it is read.
  void SetInflateBudget(LookaheadBudget* budget) { inflate_budget_ = budget; }

  /// Reads a member to its end, so that libzip or our decoder checks its CRC; every chunk of
  /// output goes to `consume` (may be empty). More than `limit` bytes of output give kTooLarge.
  /// A small member of an archive held in memory, once read without fault, is given again
  /// from memory.
  ReadOutcome Read(const ZipMember& member, std::uint64_t limit,
                   const std::function<void(std::string_view)>& consume);

 private:
  // The bytes of an archive read whole: in a buffer of the look-ahead's budget, or the
  // process's own.
  struct Bytes {
    BudgetBuffer kept;
    std::unique_ptr<char[]> own;
    std::size_t size = 0;
    const char* data() const { return kept ? kept.data() : own.get(); }
    std::string_view view() const { return {data(), size}; }
  };
  ZipArchive(struct zip* handle, std::unique_ptr<Bytes> data);
  static std::unique_ptr<Bytes> ReadSmallFile(const std::filesystem::path& path,
                                              struct ::stat* read_from, ReadStart* started,
                                              BudgetBuffer* into);
  static std::unique_ptr<ZipArchive> OpenReading(const std::filesystem::path& path,
                                                 std::string& reason, struct ::stat* read_from,
                                                 ReadStart* started,
                                                 std::optional<Unopened>* unopened = nullptr,
                                                 BudgetBuffer* into = nullptr,
                                                 const Sha256Hasher* hasher = nullptr);
  // True when every member matching `wanted` (every member, without it) is held.
  bool HoldsAll(const std::vector<std::string>* wanted) const;
  // Reads a member by its decoder, every time.
  ReadOutcome Decode(const ZipMember& member, std::uint64_t limit,
                     const std::function<void(std::string_view)>& consume);
  // A Deflate member of an archive held in memory, inflated whole by libdeflate: true when it
  // was read without fault and its bytes went to `consume`. Anything else (no room, a fault
  // of any kind) is left to libzip, which reads the member again and says what is wrong in
  // its own words.
  bool InflateWhole(const ZipMember& member, const std::function<void(std::string_view)>& consume);
  // A Stored or Deflate member of an archive held in memory, checked where its data lie and
  // not kept: inflated through a small buffer of its own, its CRC-32 taken. True when sound;
  // anything else is left to the readings above, as for InflateWhole.
  bool CheckInPlace(const ZipMember& member);
  // Where the packed data of a member start in `data_`; kNoDataOffset when not plain.
  std::uint64_t DataOffsetOf(const ZipMember& member);
  ReadOutcome ReadWithLibzip(const ZipMember& member, std::uint64_t limit,
                             const std::function<void(std::string_view)>& consume);
  ReadOutcome ReadReduced(const ZipMember& member, std::uint64_t limit,
                          const std::function<void(std::string_view)>& consume);

  struct zip* handle_;
  std::unique_ptr<Bytes> data_;  ///< the whole archive, for a small one read at once
  /// The file a larger one is read through; goes after `handle_`, which reads through it.
  std::unique_ptr<ZipFileSource> file_;
  // The status of the file as read (into `data_`, or through `file_`), and the clocks before
  // it was looked at.
  struct ::stat read_from_ {};
  ReadStart started_;
  bool read_known_ = false;  ///< `read_from_` is the status of the file this archive read
  std::vector<ZipMember> members_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  LookaheadBudget* inflate_budget_ = nullptr;
  struct libdeflate_decompressor* inflater_ = nullptr;  // made at the first member inflated whole
  struct Streamer;
  std::unique_ptr<Streamer> streamer_;  // made at the first member checked in place
  // Where each member's packed data start in `data_`, found at the first member inflated whole.
  std::optional<std::vector<std::uint64_t>> data_offsets_;
  // Small members read whole without fault, by index: a later read gives the same bytes. A
  // description is a few hundred bytes; the bounds keep what the look-ahead holds small.
  static constexpr std::size_t kKeptMemberBytes = 8 * 1024;
  static constexpr std::size_t kKeptBytes = 16 * 1024;
  std::vector<std::pair<std::uint64_t, std::string>> decoded_;
  std::size_t decoded_bytes_ = 0;
  bool keep_members_ = false;  // only for an archive opened with the run's shortcuts
};

/// True when `bytes`, the end of a file, hold an end of central directory signature in their
/// last 64 KiB + 22 bytes, where a ZIP reader looks for it (its comment is at most 65,535
/// bytes).
bool HasZipEndRecord(std::string_view bytes);

/// How many bytes at the end of a file HasZipEndRecord looks at.
inline constexpr std::size_t kZipEndRecordTail = 65535 + 22;

/// Which decoder reads the member.
MemberDecoder DecoderFor(const ZipMember& member);

/// A short name for a compression method ("Deflate", "Shrink", "method 93").
std::string MethodName(int method);

}  // namespace quillar
