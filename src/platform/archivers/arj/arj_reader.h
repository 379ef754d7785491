#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillar {

class KeptDigests;
class Sha256Hasher;

/// One member as its local header describes it.
struct ArjMember {
  std::string name;   ///< the stored name, path included
  int method = 0;     ///< 0 stored, 1 to 3 LZ77 and Huffman, 4 fast
  int file_type = 0;  ///< 0 binary, 1 text, 3 directory, 6 special file (a link, a device)
  int host_os = 0;    ///< 0 DOS, 2 Unix, 10 and 11 Windows, ...
  std::uint64_t packed_size = 0;
  std::uint64_t original_size = 0;
  std::uint32_t crc = 0;          ///< CRC-32 of the original bytes
  std::uint64_t data_offset = 0;  ///< where its packed data begins in the archive
  /// Binary and text members are plain files; everything else is not.
  bool is_plain_file() const { return file_type == 0 || file_type == 1; }
};

/// What a walk does with a member's data.
enum class ArjMemberUse {
  kSkip,   ///< pass over it, as a listing or an extraction of other members does
  kCheck,  ///< decode it and check its CRC, as a test does
  kKeep,   ///< decode and check it, and hand the bytes on
};

/// How a walk over an ARJ archive ended, in arj's terms: `status` is the exit status that
/// arj gives for the same work (0 sound, 1 no members, 2 a broken or cut archive, 3 a CRC
/// error in a header or a member, 9 not an archive; the first error decides).
struct ArjWalk {
  /// The archive holds something this reader does not know (more volumes, garbled members,
  /// an unknown method, flag, version or file type, an odd header): host arj must decide.
  bool hand_over = false;
  bool out_of_time = false;  ///< the deadline passed: nothing is known
  int status = 0;
  /// The status from the headers alone, as a listing gets it (member data is not read).
  int header_status = 0;
  std::string reason;  ///< the first error or why the archive is handed over, one line
};

/// Members' bytes that a walk over the same archive bytes decoded and checked against their
/// CRC, by the offset of their data (ArjMember::data_offset).
using ArjDecodedMembers = std::map<std::uint64_t, std::string>;

/// Where a walk reads an archive: a host file, read as the walk goes, or the archive's bytes
/// already in memory (ReadArjAtOnce). Both give the same walk.
struct ArjSource {
  ArjSource(const std::filesystem::path& file) : file(&file) {}  // NOLINT: a file by default
  explicit ArjSource(std::string_view bytes, const ArjDecodedMembers* decoded_before = nullptr)
      : bytes(bytes), decoded(decoded_before) {}
  const std::filesystem::path* file = nullptr;  ///< nothing: the bytes
  std::string_view bytes;
  /// With the bytes: members decoded before, handed to `keep` as they are, not decoded again.
  const ArjDecodedMembers* decoded = nullptr;
  /// With a file, both or neither: a walk that finds no fault keeps the SHA-256 of the file's
  /// bytes in `digests`, hashed from what it read (what it passed over read at its end), when
  /// the file is still the one read and a later change would show in its times.
  const Sha256Hasher* hasher = nullptr;
  KeptDigests* digests = nullptr;
};

/// Walks the headers of an ARJ archive in order: the main header (found behind a
/// self-extractor's program too), every local header with its CRC, and the data of each
/// member as `use` says (`use` sees every member; only plain files have data to decode).
/// A kept member's bytes (at most its stated size, which `use` has seen) go to `keep`, or
/// nothing when they fail to decode or to match their CRC. Reads nothing past the file and
/// holds a fixed amount of memory beside the kept bytes. A file that cannot be opened is
/// handed over.
ArjWalk WalkArjArchive(
    const ArjSource& archive, const std::function<ArjMemberUse(const ArjMember&)>& use,
    const std::function<void(const ArjMember&, std::optional<std::string>)>& keep,
    std::optional<std::chrono::steady_clock::time_point> deadline = {});

}  // namespace quillar
