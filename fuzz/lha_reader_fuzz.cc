// The in-process LHA reader over bytes in memory: the walk ends, in bounded time; a member
// read whole has exactly its stated size and CRC-16; a test's verdict follows from the walk;
// no member named outside the directory becomes a top-level DOS name.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "platform/archivers/member_names.h"
#include "platform/archivers/other/lha_adapter.h"
#include "platform/archivers/other/lha_reader.h"

using namespace quillar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ByteSource source;
  source.size = size;
  source.read_at = [bytes](std::uint64_t offset, char* buffer, std::size_t length) {
    if (offset >= bytes.size()) return std::ptrdiff_t{0};
    const std::size_t n = std::min<std::uint64_t>(length, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, buffer);
    return static_cast<std::ptrdiff_t>(n);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A small limit keeps a header that claims gigabytes from being decoded in full here.
  constexpr std::uint64_t kLimit = 1 << 20;
  LhaReader reader(source);
  bool damaged = false;
  int members = 0;
  while (std::optional<LhaMember> member = reader.Next()) {
    FUZZ_CHECK(++members <= static_cast<int>(size));
    if (std::optional<std::string> dos = TopLevelDosName(member->name)) {
      FUZZ_CHECK(dos->find_first_of("\\/:") == std::string::npos);
    }
    if (!member->is_regular) continue;
    std::string kept;
    const LhaRead read =
        reader.Read(kLimit, deadline, [&kept](std::string_view chunk) { kept.append(chunk); });
    if (read == LhaRead::kOk) {
      FUZZ_CHECK(kept.size() == member->size);
      FUZZ_CHECK(Crc16(0, kept) == member->crc);
    }
    if (read == LhaRead::kBadCrc || read == LhaRead::kTruncated) damaged = true;
    if (read == LhaRead::kTimedOut) return 0;
  }
  const LhaEnd end = reader.End();
  FUZZ_CHECK(end == LhaEnd::kClean || end == LhaEnd::kBadHeader || end == LhaEnd::kCutShort ||
             end == LhaEnd::kNoArchive);
  if (end != LhaEnd::kClean) damaged = true;
  if (members == 0) FUZZ_CHECK(end == LhaEnd::kNoArchive);

  // Damage the walk found is damage to the test too, unless the test ran out of time (its
  // walk decodes members of any size).
  ArchiverTools tools;
  tools.timeout_seconds = 10;
  const TestReport report = TestLhaBytes(bytes, tools);
  if (damaged) {
    FUZZ_CHECK(report.verdict == Verdict::kDamaged || report.verdict == Verdict::kUntested);
  }
  FUZZ_CHECK(report.verdict != Verdict::kToolMissing);
  return 0;
}
