// The in-process ZIP reader over a file: every member it opens is read to its end. A read
// that ends OK gave exactly the member's stated size with the stated CRC; a Reduce member
// (methods 2 to 5) is read by our decoder, never handed elsewhere.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/archivers/crc32.h"
#include "platform/archivers/zip/zip_archive.h"

using namespace quillar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path archive = fuzz::ScratchDirectory() / "A.ZIP";
  fuzz::WriteFile(archive, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string reason;
  std::unique_ptr<ZipArchive> zip = ZipArchive::Open(archive, reason);
  if (!zip) return 0;
  zip->SetDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  constexpr std::uint64_t kLimit = 1 << 20;
  int read = 0;
  for (const ZipMember& member : zip->members()) {
    if (++read > 16) break;
    const MemberDecoder decoder = DecoderFor(member);
    if (member.encryption == 0 && member.method >= 2 && member.method <= 5) {
      FUZZ_CHECK(decoder == MemberDecoder::kReduce);
    }
    std::string produced;
    const ReadOutcome outcome =
        zip->Read(member, kLimit, [&](std::string_view chunk) { produced.append(chunk); });
    FUZZ_CHECK(produced.size() <= kLimit);
    if (decoder == MemberDecoder::kUnzip || decoder == MemberDecoder::kNobody) {
      FUZZ_CHECK(outcome.status == ReadStatus::kNotInProcess);
    }
    if (outcome.status == ReadStatus::kOk) {
      FUZZ_CHECK(produced.size() == member.size);
      FUZZ_CHECK(Crc32(produced) == member.crc);
    }
  }
  return 0;
}
