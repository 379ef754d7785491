// The number conversion of MAXDIZ: blanks, tabs and line ends count nowhere, so taking them
// out changes neither the value nor whether it fails; a whole number written out reads back.
#include <cmath>
#include <optional>
#include <string>

#include "driver/text_to_number.h"
#include "fuzz_support.h"
#include "platform/interfaces/failure.h"

using namespace quillar;

namespace {

std::optional<float> Convert(std::string_view text) {
  try {
    return TextToNumber(text);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

bool Same(std::optional<float> a, std::optional<float> b) {
  if (!a || !b) return !a && !b;
  return (std::isnan(*a) && std::isnan(*b)) || *a == *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string squeezed;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') squeezed += c;
  }
  FUZZ_CHECK(Same(Convert(text), Convert(squeezed)));
  if (size >= 2) {
    const int whole = (data[0] << 8 | data[1]) - 32768;
    FUZZ_CHECK(Same(Convert(std::to_string(whole)), float(whole)));
    const double rounded = RoundHalfEven(whole + 0.5);
    FUZZ_CHECK(rounded == (whole % 2 == 0 ? whole : whole + 1));
  }
  return 0;
}
