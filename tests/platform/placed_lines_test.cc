// Lines offered with their offsets on several threads: every whole line once, where it lies,
// however the file is cut into pieces, and never a last line without its line feed.
#include "platform/channels/placed_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/process/fd.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

// The lines by offset, as a plain split of the bytes finds them.
std::map<std::uint64_t, std::string> SplitPlainly(const std::string& bytes) {
  // Keyed by the offset of a line's first byte, the form the scan's results are gathered in, so
  // the two maps compare directly.
  std::map<std::uint64_t, std::string> lines;
  // The loop stops when no LF is left, so bytes behind the last LF are not recorded: "A\nB\n"
  // gives 0:"A" and 2:"B", while "torn" gives an empty map.
  for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines[start] = bytes.substr(start, end - start);
  }
  return lines;
}

TEST(PlacedLines, EveryWholeLineOnceWhereItLiesHoweverCut) {
  std::string many;
  // Lengths run from 0 to 36 and start over, so line ends fall at shifting places within the
  // pieces.
  for (int i = 0; i < 500; ++i) many += std::string(static_cast<std::size_t>(i % 37), 'x') + "\n";
  const std::string cases[] = {
      "",
      "\n",
      "torn",
      "A\nB\n",
      "A\nB\ntorn at the end",
      "\n\n\nA\n\n",
      std::string(10000, 'L') + "\nshort\n" + std::string(9000, 'M'),  // past what is read ahead
      many,
  };
  for (const std::string& bytes : cases) {
    testing::Scratch scratch;
    scratch.Write("LINES", bytes);
    const Fd fd(open((scratch / "LINES").c_str(), O_RDONLY | O_CLOEXEC));
    const std::size_t last_lf = bytes.rfind('\n');
    // The end expected from the scan lies just behind the last LF: 4 for "A\nB\ntorn at the end",
    // and 0 when there is no LF.
    const std::uint64_t whole = last_lf == std::string::npos ? 0 : last_lf + 1;
    for (const unsigned threads : {1u, 4u}) {
      // One-byte pieces cut through each line of two bytes or more, its LF counted; the largest
      // piece is bigger than any of the cases.
      for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                                      std::size_t{100}, std::size_t{1} << 20}) {
        // With four threads the taker may be entered from more than one of them, and the map and
        // the counter are shared.
        std::mutex mutex;
        std::map<std::uint64_t, std::string> seen;
        int twice = 0;
        const PlacedLineBatch take = [&](std::span<const PlacedLine> lines) {
          const std::lock_guard hold(mutex);
          for (const PlacedLine& line : lines) {
            // Looked up before the assignment below, which would overwrite a repeated offset and
            // hide the second delivery.
            twice += seen.count(line.offset) ? 1 : 0;
            seen[line.offset] = std::string(line.text);
          }
        };
        const std::optional<std::uint64_t> end =
            ScanPlacedLines(fd.get(), bytes.size(), take, threads, piece);
        const std::string where =
            std::to_string(bytes.size()) + " bytes, piece " + std::to_string(piece);
        ASSERT_TRUE(end) << where;
        EXPECT_EQ(*end, whole) << where;
        EXPECT_EQ(twice, 0) << where;
        EXPECT_EQ(seen, SplitPlainly(bytes)) << where;
      }
    }
  }
}

TEST(PlacedLines, AFileShorterThanItsSizeIsNoScan) {
  testing::Scratch scratch;
  scratch.Write("LINES", "A\nB\n");
  const Fd fd(open((scratch / "LINES").c_str(), O_RDONLY | O_CLOEXEC));
  const PlacedLineBatch take = [](std::span<const PlacedLine>) {};
  // The file holds 4 bytes and 10 are asked for: the answer is an empty optional, not the two
  // lines' end.
  EXPECT_FALSE(ScanPlacedLines(fd.get(), 10, take, 2, 3));
}

TEST(PlacedLines, WhatTheTakerThrowsReachesTheCaller) {
  testing::Scratch scratch;
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "line\n";
  scratch.Write("LINES", bytes);
  const Fd fd(open((scratch / "LINES").c_str(), O_RDONLY | O_CLOEXEC));
  const PlacedLineBatch take = [](std::span<const PlacedLine>) { throw std::runtime_error("no"); };
  // In C++ an exception that leaves a thread's own function ends the program, so one thrown on a
  // worker must be carried over to the calling thread.
  EXPECT_THROW(ScanPlacedLines(fd.get(), bytes.size(), take, 4, 16), std::runtime_error);
}

}  // namespace
}  // namespace quillar
