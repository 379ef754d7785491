// The in-process ARJ reader over a file, each member decoded and kept. A kept member has
// exactly its stated size and CRC; the walk ends in one of arj's statuses; a walk that only
// lists finds what the decoding walk found from the headers.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/archivers/arj/arj_reader.h"
#include "platform/archivers/crc32.h"

using namespace quillar;

namespace {

bool IsArjStatus(int status) {
  return status == 0 || status == 1 || status == 2 || status == 3 || status == 9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path archive = fuzz::ScratchDirectory() / "A.ARJ";
  fuzz::WriteFile(archive, std::string_view(reinterpret_cast<const char*>(data), size));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

  std::vector<std::string> listed;
  const ArjWalk listing = WalkArjArchive(
      archive,
      [&](const ArjMember& member) {
        listed.push_back(member.name);
        return ArjMemberUse::kSkip;
      },
      [](const ArjMember&, std::optional<std::string>) { FUZZ_CHECK(!"nothing was kept"); },
      deadline);

  std::vector<std::string> seen;
  const ArjWalk walk = WalkArjArchive(
      archive,
      [&](const ArjMember& member) {
        seen.push_back(member.name);
        return ArjMemberUse::kKeep;
      },
      [](const ArjMember& member, std::optional<std::string> bytes) {
        if (!bytes) return;
        FUZZ_CHECK(bytes->size() == member.original_size);
        FUZZ_CHECK(Crc32(*bytes) == member.crc);
      },
      deadline);
  if (walk.out_of_time || listing.out_of_time) return 0;
  FUZZ_CHECK(walk.hand_over == listing.hand_over);
  if (walk.hand_over) return 0;
  FUZZ_CHECK(IsArjStatus(walk.status) && IsArjStatus(walk.header_status));
  FUZZ_CHECK(listing.status == listing.header_status);
  FUZZ_CHECK(walk.header_status == listing.header_status);
  // The decoding walk may stop at a member whose data is broken; up to there it saw the same.
  FUZZ_CHECK(seen.size() <= listed.size());
  FUZZ_CHECK(std::equal(seen.begin(), seen.end(), listed.begin()));
  return 0;
}
