// The description reader over the real platform's channels, in a scratch current directory:
// byte 0 gives MAXDIZ (in quarters), the rest is FILE_ID.DIZ. The lines kept and the file
// rewritten must be what the line rules and the clean-up give, worked out here plainly.
#include <memory>
#include <string>
#include <vector>

#include "driver/configuration.h"
#include "fuzz_support.h"
#include "listing/description_reader.h"
#include "scratch_platform.h"

using namespace quillar;

namespace {

constexpr std::size_t kWidth = 45;

// Non-empty lines, at most `limit` of them, each cut to `width` when given.
std::vector<std::string> TakeLines(const std::vector<std::string>& lines, int limit,
                                   std::size_t width) {
  std::vector<std::string> taken;
  for (const std::string& line : lines) {
    if (static_cast<int>(taken.size()) >= limit) break;
    if (line.empty()) continue;
    taken.push_back(width ? line.substr(0, width) : line);
  }
  return taken;
}

// Each line broken at its line feeds, the other control characters dropped.
std::vector<std::string> Clean(const std::vector<std::string>& lines) {
  std::vector<std::string> pieces;
  for (const std::string& line : lines) {
    std::string piece;
    for (char c : line) {
      if (static_cast<unsigned char>(c) > 31) {
        piece += c;
      } else if (c == '\n') {
        pieces.push_back(piece);
        piece.clear();
      }
    }
    pieces.push_back(piece);
  }
  return pieces;
}

std::string AsFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  HostPlatform& platform = fuzz::ScratchPlatform();
  const std::string diz(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::filesystem::path file = fuzz::ScratchDirectory() / "FILE_ID.DIZ";
  fuzz::WriteFile(file, diz);

  RunState state(platform);
  state.MAXDIZ = static_cast<float>(data[0]) / 4;
  const int slots = DescriptionSlots(state.MAXDIZ);
  state.DescriptionLines.assign(static_cast<std::size_t>(slots) + 1, std::string("stale"));
  FUZZ_CHECK(ReadDescription(state) == Step::DescriptionStep);
  FUZZ_CHECK(DescriptionStep(state) == Step::WriteListingRecord);

  const std::vector<std::string> first = TakeLines(fuzz::ModelLines(diz), slots, 0);
  const std::vector<std::string> kept = TakeLines(Clean(first), slots, kWidth);
  FUZZ_CHECK(state.DescriptionCount == static_cast<int>(kept.size()));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    FUZZ_CHECK(state.DescriptionLines[i + 1] == kept[i]);
  }
  FUZZ_CHECK(fuzz::ReadFile(file) == AsFile(kept));
  for (int channel = 1; channel <= 5; ++channel) platform.CloseChannel(channel);
  return 0;
}
