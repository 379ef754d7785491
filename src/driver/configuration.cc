#include "driver/configuration.h"

#include <string>

#include "driver/text_to_number.h"
#include "platform/interfaces/failure.h"

namespace quillar {

namespace {

// The table of n + 1 slots must stay within 16384 slots.
constexpr int kMostSlots = 16383;

}  // namespace

// Range checks follow the rounding: -0.5 becomes 0 and passes, while 16383.5 becomes 16384 and
// throws.
int DescriptionSlots(float maxdiz) {
  const double n = RoundHalfEven(maxdiz);
  if (n < -32768 || n > 32767) throw Failure("MAXDIZ out of range");
  if (n < 0) throw Failure("MAXDIZ is negative");
  if (n > kMostSlots) throw Failure("MAXDIZ too large for the description table");
  return static_cast<int>(n);
}

Step ReadConfiguration(RunState& state) {
  Platform& p = state.platform;
  state.ErrorStage = kStageConfiguration;
  p.SetColours(kYellow, kBlack);
  p.ConsoleWriteLine("Reading QUIL.CFG");
  p.OpenRead(kConfigChannel, kConfigFile);
  Config& c = state.config;
  for (std::string* field : {&c.TESTARC, &c.NODESC, &c.BADDIR, &c.NODESCDIR, &c.DUPCHECK,
                             &c.DIRSWITCH, &c.MAXDIZ, &c.COPYMODE, &c.COPYDIR}) {
    *field = p.ReadLine(kConfigChannel);
    ++state.config_lines_read;
  }

  state.ErrorStage = kStageMaxdiz;
  state.MAXDIZ = TextToNumber(c.MAXDIZ);
  const int slots = DescriptionSlots(state.MAXDIZ);
  state.DescriptionLines.assign(static_cast<std::size_t>(slots) + 1, std::string());
  p.CloseChannel(kConfigChannel);
  p.ConsoleWriteLine("");
  return Step::CaptureListing;
}

}  // namespace quillar
