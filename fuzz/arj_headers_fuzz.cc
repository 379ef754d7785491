// The ARJ header reader over a file: byte 0 says whether the input is cut in two, the second
// part written as the next volume A.A01. A listing it gives names only volumes that exist,
// the archive first, and no more names than the headers' bytes could hold.
#include <filesystem>
#include <string_view>

#include "fuzz_support.h"
#include "platform/archivers/arj/arj_headers.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fs::path dir = quillar::fuzz::ScratchDirectory();
  const fs::path archive = dir / "A.ARJ";
  const fs::path volume = dir / "A.A01";
  std::error_code ignored;
  fs::remove(volume, ignored);
  std::size_t total = input.size();
  if (data[0] & 1) {
    const std::size_t cut = input.size() / 2;
    quillar::fuzz::WriteFile(archive, input.substr(0, cut));
    quillar::fuzz::WriteFile(volume, input.substr(cut));
  } else {
    quillar::fuzz::WriteFile(archive, input);
  }

  const auto listing = quillar::ReadArjHeaders(archive);
  if (!listing) return 0;
  FUZZ_CHECK(!listing->volumes.empty());
  FUZZ_CHECK(listing->volumes.front() == archive);
  FUZZ_CHECK(listing->volumes.size() <= 2);
  for (const fs::path& v : listing->volumes) FUZZ_CHECK(fs::exists(v));
  // A volume holds at least a main header (signature and size, 30 bytes, CRC, an empty
  // extended size) and the end mark; a member's header holds a NUL-ended name on top.
  FUZZ_CHECK(listing->names.size() * 41 + listing->volumes.size() * 44 <= total);
  for (const std::string& name : listing->names) {
    FUZZ_CHECK(name.find('\0') == std::string::npos);
  }
  return 0;
}
