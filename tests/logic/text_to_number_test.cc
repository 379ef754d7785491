/*
 * Runs both steps on the same text: the number TextToNumber returns, not the one in the row, goes
 * on to DescriptionSlots. A Failure is expected from the first step or from the second, and the
 * row says which.
 */
#include "driver/text_to_number.h"

#include <gtest/gtest.h>

#include <optional>

#include "driver/configuration.h"
#include "platform/interfaces/failure.h"

namespace quillar {
namespace {

struct MaxdizCase {
  const char* text;
  std::optional<float> value;  // nothing: the conversion itself fails
  std::optional<int> slots;    // nothing: refused
};

// Line 7 of QUIL.CFG, the number it gives and the table it sizes.
const MaxdizCase kMaxdizCases[] = {
    {"5", 5, 5},
    {"  5  ", 5, 5},
    {"5 lines", 5, 5},
    {"1 0", 10, 10},
    {"lines", 0, 0},
    {"", 0, 0},
    {"1E3", 1000, 1000},
    {"1d3", 1000, 1000},
    {"2.5", 2.5f, 2},
    {"3.5", 3.5f, 4},
    {"1.5", 1.5f, 2},
    {"0.5", 0.5f, 0},
    {"-0.5", -0.5f, 0},
    {"-0.4", -0.4f, 0},
    {"-1", -1, std::nullopt},
    {"16383", 16383, 16383},
    {"16384", 16384, std::nullopt},
    {"40000", 40000, std::nullopt},
    {"1E40", std::nullopt, std::nullopt},
    {"1E400", std::nullopt, std::nullopt},
    {"&H10", 16, 16},
    {"&h1f", 31, 31},
    {"&O17", 15, 15},
    {"&17", 15, 15},
    {"&X1", 0, 0},
    {"+7", 7, 7},
    {"\t8\r\n", 8, 8},
    {"1.2.3", 1.2f, 1},
    {"5E", 5, 5},
};

TEST(TextToNumber, MaxdizTable) {
  for (const MaxdizCase& c : kMaxdizCases) {
    SCOPED_TRACE(c.text);
    // With no number there is nothing to size, so the row's slots go unchecked.
    if (!c.value) {
      EXPECT_THROW(TextToNumber(c.text), Failure);
      continue;
    }
    const float value = TextToNumber(c.text);
    EXPECT_FLOAT_EQ(value, *c.value);
    if (c.slots) {
      // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. So -0.5 becomes 0 and passes
      // while -1 is refused; 16383 passes and 16384 is refused.
      EXPECT_EQ(DescriptionSlots(value), *c.slots);
    } else {
      EXPECT_THROW(DescriptionSlots(value), Failure);
    }
  }
}

}  // namespace
}  // namespace quillar
