#include "listing/description_reader.h"

#include <cstddef>
#include <string>

namespace quillar {
namespace {

// The longest description line kept.
constexpr std::size_t kLineWidth = 45;

// A pass stops at MAXDIZ lines, or when the table's last slot is filled: a MAXDIZ that is
// not a whole number never equals the count, and nothing may go past the last slot.
bool PassIsFull(const RunState& state) {
  if (static_cast<float>(state.DescriptionCount) == state.MAXDIZ) return true;
  const std::size_t slots = state.DescriptionLines.size();
  return slots == 0 || static_cast<std::size_t>(state.DescriptionCount) >= slots - 1;
}

// Takes the non-empty lines of FILE_ID.DIZ on channel 3 into slots 1 upwards.
void ReadPass(RunState& state, bool cut) {
  Platform& p = state.platform;
  state.DescriptionCount = 0;
  while (!p.AtEndOfFile(kArchiveChannel) && !PassIsFull(state)) {
    std::string line = p.ReadLine(kArchiveChannel);
    if (line.empty()) continue;
    if (cut && line.size() > kLineWidth) line.resize(kLineWidth);
    ++state.DescriptionCount;
    state.DescriptionLines[state.DescriptionCount] = std::move(line);
  }
}

}  // namespace

Step ReadDescription(RunState& state) {
  state.ErrorStage = kStageDescription;
  state.platform.CloseChannel(kArchiveChannel);  // the archive, held open since the presence probe
  state.Found = 1;
  state.platform.OpenRead(kArchiveChannel, kDescriptionFile);
  return Step::CollectDescription;
}

Step CollectDescription(RunState& state) {
  if (state.Found != 1) return Step::HandleMissingDescription;
  Platform& p = state.platform;
  // The first pass takes lines as read; the clean-up breaks them at their line feeds, so the
  // second pass sees the pieces as lines of their own and cuts those.
  ReadPass(state, /*cut=*/false);
  p.CloseChannel(kArchiveChannel);
  RewriteDescription(state);
  p.OpenRead(kArchiveChannel, kDescriptionFile);
  ReadPass(state, /*cut=*/true);
  p.CloseChannel(kArchiveChannel);
  RewriteDescription(state);
  return Step::WriteListingRecord;
}

void RewriteDescription(RunState& state) {
  Platform& p = state.platform;
  p.CloseChannel(kRewriteChannel);  // may be left open by a clean-up that a failure cut short
  p.OpenWrite(kRewriteChannel, kDescriptionFile);
  const int bound = state.DescriptionCount;
  for (int i = 1; i <= bound; ++i) {
    std::string& slot = state.DescriptionLines[i];
    std::string piece;
    for (char c : slot) {
      const unsigned char code = static_cast<unsigned char>(c);
      if (code > 31) {
        piece += c;
      } else if (code == 10) {
        p.WriteLine(kRewriteChannel, piece);
        piece.clear();
      }
    }
    slot = std::move(piece);
    p.WriteLine(kRewriteChannel, slot);
  }
  p.CloseChannel(kRewriteChannel);
}

}  // namespace quillar
