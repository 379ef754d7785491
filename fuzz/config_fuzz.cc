// QUIL.CFG read over the real platform's channels, in a scratch current directory: the nine
// texts are the file's first nine lines by the line rules, exactly; a shorter file, or a
// MAXDIZ that does not round to 0 to 16383, fails; a good one sizes the description table.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/configuration.h"
#include "driver/text_to_number.h"
#include "fuzz_support.h"
#include "platform/interfaces/failure.h"
#include "scratch_platform.h"

using namespace quillar;

namespace {

// The table size a MAXDIZ text gives; nothing when it must fail.
std::optional<int> SlotsFor(const std::string& text) {
  try {
    return DescriptionSlots(TextToNumber(text));
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HostPlatform& platform = fuzz::ScratchPlatform();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(fuzz::ScratchDirectory() / "QUIL.CFG", bytes);
  const std::vector<std::string> lines = fuzz::ModelLines(bytes);

  RunState state(platform);
  bool failed = false;
  try {
    FUZZ_CHECK(ReadConfiguration(state) == Step::CaptureListing);
  } catch (const Failure&) {
    failed = true;
  }
  platform.CloseChannel(kConfigChannel);
  if (lines.size() < 9) {
    FUZZ_CHECK(failed && state.ErrorStage == 1);
    return 0;
  }
  const Config& c = state.config;
  const std::string read[] = {c.TESTARC,   c.NODESC, c.BADDIR,   c.NODESCDIR, c.DUPCHECK,
                              c.DIRSWITCH, c.MAXDIZ, c.COPYMODE, c.COPYDIR};
  for (int i = 0; i < 9; ++i) FUZZ_CHECK(read[i] == lines[i]);
  FUZZ_CHECK(state.ErrorStage == 8);
  const std::optional<int> slots = SlotsFor(lines[6]);
  FUZZ_CHECK(failed == !slots);
  if (slots) FUZZ_CHECK(state.DescriptionLines.size() == static_cast<std::size_t>(*slots) + 1);
  return 0;
}
