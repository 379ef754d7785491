// Our own ARJ reader on mutated archives and the decoder on arbitrary input: every walk
// ends in bounded time and no member exceeds its stated size.
#include <gtest/gtest.h>

#include <chrono>

#include "arj_against_arj.h"
#include "platform/archivers/arj/arj_reader.h"

namespace quillar {
namespace {

// Mutated archives, read by the reader alone: every walk ends, in bounded time, and no
// member's bytes exceed its stated size. A sample is also held against arj.
TEST_F(ArjAgainstArj, MutatedArchivesStayInBounds) {
  std::vector<std::string> seeds;
  for (int method : {1, 4}) {
    seeds.push_back(MakeArchive(
        "S.ARJ",
        {{"FILE_ID.DIZ", Prose(400, 8)}, {"A.TXT", Prose(3000, 6)}, {"B.BIN", Noise(300, 2)}},
        "-m" + std::to_string(method)));
    std::filesystem::remove(scratch_ / "S.ARJ");
  }
  unsigned seed = 11;
  auto next = [&seed](unsigned below) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % below;
  };
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = seeds[round % seeds.size()];
    for (unsigned flips = 1 + next(4); flips > 0; --flips) {
      switch (next(4)) {
        case 0:
          bytes[next(static_cast<unsigned>(bytes.size()))] = static_cast<char>(next(256));
          break;
        case 1:
          bytes[next(static_cast<unsigned>(bytes.size()))] ^= static_cast<char>(1 << next(8));
          break;
        case 2:
          bytes.resize(next(static_cast<unsigned>(bytes.size())) + 1);
          break;
        default:  // a size field made large
          bytes[next(static_cast<unsigned>(bytes.size()))] = '\xFF';
          break;
      }
    }
    WriteBytes(scratch_ / "F.ARJ", bytes);
    ArjWalk walk = WalkArjArchive(
        scratch_ / "F.ARJ",
        [](const ArjMember& member) {
          return member.original_size <= (1u << 20) ? ArjMemberUse::kKeep : ArjMemberUse::kCheck;
        },
        [&](const ArjMember& member, std::optional<std::string> kept) {
          if (kept) {
            EXPECT_LE(kept->size(), member.original_size);
          }
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(10));
    EXPECT_FALSE(walk.out_of_time) << "round " << round;
    if (round % 40 == 0 && !walk.hand_over) {
      ExpectSameAsArj(scratch_ / "F.ARJ", "mutation round " + std::to_string(round));
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
}

TEST(ArjDecoder, StopsAtTheStatedSizeWhateverTheInput) {
  std::string out;
  // No input at all reads as zero bits: in every method a run of literal zero bytes (for
  // 1 to 3, tables of one symbol each, coded in no bits).
  for (int method = 1; method <= 4; ++method) {
    EXPECT_EQ(DecodeArjBytes(method, "", 1000, out, 4096), ArjDecodeStatus::kOk) << method;
    EXPECT_EQ(out, std::string(1000, '\0')) << method;
  }
  // A length table that claims more lengths than it has symbols is bad data.
  EXPECT_EQ(DecodeArjBytes(1, std::string("\x00\x01\xFF\xFF", 4), 10, out, 4096),
            ArjDecodeStatus::kBadData);
  EXPECT_EQ(DecodeArjBytes(0, "abc", 3, out, 4096), ArjDecodeStatus::kBadData);
  EXPECT_EQ(DecodeArjBytes(1, "anything", 0, out, 4096), ArjDecodeStatus::kOk);
  EXPECT_TRUE(out.empty());
  // Random input never gives more than the stated size.
  for (unsigned seed = 1; seed < 400; ++seed) {
    std::string packed = Noise(200 + seed, seed);
    for (int method = 1; method <= 4; ++method) {
      DecodeArjBytes(method, packed, 5000, out, 1 << 20);
      EXPECT_LE(out.size(), 5000u);
    }
  }
}

}  // namespace
}  // namespace quillar
