// Plain lines selected on several threads: the same lines a DOS text reader finds, however
// the file is shared out, and nothing for bytes the line rules treat otherwise.
#include "platform/channels/plain_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/channels/dos_text_reader.h"
#include "platform/process/fd.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

std::optional<std::vector<std::string>> Select(const std::string& bytes,
                                               const PlainLineSplit& split,
                                               std::uint64_t size = ~std::uint64_t{0}) {
  testing::Scratch scratch;
  scratch.Write("IN.TXT", bytes);
  const Fd fd(open((scratch / "IN.TXT").c_str(), O_RDONLY | O_CLOEXEC));
  // Every line that starts with a K, the way an index keeps only the names looked for; the
  // bits past the batch's last line are set, for they do not count.
  const LineBatchFilter keep = [](std::span<const std::string_view> lines) {
    std::uint64_t kept = lines.size() < 64 ? ~std::uint64_t{0} << lines.size() : 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].empty() && lines[i][0] == 'K') kept |= std::uint64_t{1} << i;
    }
    return kept;
  };
  return SelectPlainLines(fd.get(), size == ~std::uint64_t{0} ? bytes.size() : size, keep, split);
}

std::vector<std::string> ReadByRules(const std::string& bytes) {
  DosTextReader reader{std::string_view(bytes)};
  std::vector<std::string> kept;
  std::string line;
  while (reader.ReadLine(line)) {
    if (!line.empty() && line[0] == 'K') kept.push_back(line);
  }
  return kept;
}

// Ways of sharing a file out: as the index is, one piece, pieces of a few bytes read with a few
// more, and pieces whose last line is longer than what is read past them.
const PlainLineSplit kSplits[] = {{}, {1, 1 << 20, 1 << 16}, {4, 16, 8}, {7, 5, 3}, {3, 40, 16}};

TEST(PlainLines, TheSameLinesAsTheLineRulesHoweverSharedOut) {
  std::string many;
  for (int i = 0; i < 300; ++i) {
    many += (i % 3 == 0 ? "K" : "X") + std::to_string(i * 7919) + "\r\n";
  }
  const std::string cases[] = {
      "",
      "\r\n",
      "K1\r\n",
      "X\r\nK2\r\n\r\nK3 with blanks  \r\n",
      "K" + std::string(100, 'x') + "\r\nKshort\r\n" + std::string(70, 'y') + "\r\nK\r\n",
      "K\xff\x01\x7f high and low\r\n",
      // The bytes are looked at 64 at a time: a CR as the 64th byte, its LF the 65th.
      "K" + std::string(62, 'x') + "\r\nK2\r\n",
      "K" + std::string(63, 'x') + "\r\nK" + std::string(200, 'z') + "\r\n",
      // A line longer than what a thread holds on its stack.
      "X1\r\nK" + std::string(50000, 'w') + "\r\nK2\r\n",
      many,
  };
  for (const std::string& bytes : cases) {
    for (const PlainLineSplit& split : kSplits) {
      SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 40)) + " in pieces of " +
                   std::to_string(split.piece_bytes));
      const std::optional<std::vector<std::string>> kept = Select(bytes, split);
      ASSERT_TRUE(kept.has_value());
      EXPECT_EQ(*kept, ReadByRules(bytes));
    }
  }
}

TEST(PlainLines, NothingWhereTheLineRulesDoMore) {
  using namespace std::string_literals;
  const std::string cases[] = {
      "K1\r\nK2"s,          // a last line without its end
      "K1\r\nK2\r"s,        // a last CR without LF
      "K1\rK2\r\n"s,        // a CR alone
      "K1\nK2\r\n"s,        // a LF alone
      "K1\r\n\nK2\r\n"s,    // a LF alone at a line's start
      "K1\r\nK\0002\r\n"s,  // a NUL
      "K1\r\n\x1aK2\r\n"s,  // a Ctrl-Z
      // As the 64th or 65th byte, where the bytes looked at together end
      "K" + std::string(62, 'x') + "\rx\r\n",
      "K" + std::string(63, 'x') + "\nK\r\n",
      "K" + std::string(62, 'x') + "\r\r\n",
      "K" + std::string(63, 'x') + "\0\r\n"s,
  };
  for (const std::string& bytes : cases) {
    for (const PlainLineSplit& split : kSplits) {
      SCOPED_TRACE(::testing::PrintToString(bytes) + " in pieces of " +
                   std::to_string(split.piece_bytes));
      EXPECT_FALSE(Select(bytes, split).has_value());
    }
  }
}

TEST(PlainLines, NothingWhenTheFileIsShorterThanSaid) {
  EXPECT_FALSE(Select("K1\r\nK2\r\n", kSplits[2], 12).has_value());
}

TEST(PlainLines, OnlyTheBytesSaidWhenTheFileIsLonger) {
  // Lines appended meanwhile are not read, whole or in part.
  for (const PlainLineSplit& split : kSplits) {
    EXPECT_EQ(Select("K1\r\nK2\r\nK3\r\n", split, 8), std::vector<std::string>({"K1", "K2"}));
    EXPECT_FALSE(Select("K1\r\nK2\r\nK3\r\n", split, 7).has_value());
  }
}

}  // namespace
}  // namespace quillar
