#include "export/byte_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quillar {
namespace {

// The map of a whole text must be the maps of its bytes one after the other, however the
// text's runs of plain bytes fall.
TEST(ByteMap, AWholeTextMapsAsItsBytesOneByOne) {
  const std::vector<ByteMap> maps = {
      ByteMap(), ByteMap({{'"', "\\\""}, {'\\', "\\\\"}, {1, "\\u0001"}, {31, "\\u001f"}}),
      ByteMap({{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {0, "<NUL>"}}),
      ByteMap({{'a', "1"}, {'b', "2"}, {'c', "3"}, {'d', "4"}, {'e', "5"}}),  // past four
  };
  std::mt19937 random(437);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int size = static_cast<int>(random() % 80);
    for (int i = 0; i < size; ++i) {
      // Mostly plain text, as descriptions are, with every other kind of byte in between.
      const unsigned pick = random() % 10;
      text += static_cast<char>(pick < 7 ? 'A' + random() % 26 : pick == 7 ? ' ' : random() % 256);
    }
    for (std::size_t m = 0; m < maps.size(); ++m) {
      std::string whole;
      maps[m].Append(whole, text);
      std::string byte_by_byte;
      for (char c : text) maps[m].Append(byte_by_byte, std::string_view(&c, 1));
      OutBuffer buffer(4);
      maps[m].Append(buffer, text);
      EXPECT_EQ(whole, byte_by_byte) << "map " << m << ", round " << round;
      EXPECT_EQ(buffer.view(), whole) << "map " << m << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace quillar
