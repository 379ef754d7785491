#include "run/key_positions.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace quillar {
namespace {

// Whatever the keys (many equal, many that land on the same slots, the array grown many
// times over), each key gives back its positions in the order they were added, as a plain
// map of lists does.
TEST(KeyPositions, AgreeWithAMapOfLists) {
  for (const std::uint64_t spread : {std::uint64_t{3}, std::uint64_t{50}, std::uint64_t{1} << 40}) {
    SCOPED_TRACE(spread);
    std::mt19937_64 random(spread);
    KeyPositions positions;
    std::map<std::uint64_t, std::vector<std::uint32_t>> plain;
    for (std::uint32_t position = 0; position < 3000; ++position) {
      const std::uint64_t key = random() % spread * 0x100000000ull;
      positions.Add(key, position);
      plain[key].push_back(position);
    }
    for (const auto& [key, expected] : plain) EXPECT_EQ(positions.Find(key), expected) << key;
    EXPECT_TRUE(positions.Find(7).empty());
    const auto& [key, expected] = *plain.begin();
    EXPECT_EQ(positions.FindFirst(key, [](std::uint32_t) { return true; }), expected.front());
    EXPECT_EQ(positions.FindFirst(key, [&](std::uint32_t p) { return p == expected.back(); }),
              expected.back());
    EXPECT_EQ(positions.FindFirst(key, [](std::uint32_t) { return false; }), -1);
    positions.Clear();
    EXPECT_TRUE(positions.Find(key).empty());
  }
}

}  // namespace
}  // namespace quillar
