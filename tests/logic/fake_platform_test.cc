// The fake's DOS text rules, which the step tests rely on.
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/interfaces/failure.h"

namespace quillar {
namespace {

// Returns the lines as the fake's channel reading splits them. The file is stored as T.TXT and
// opened as t.txt, so this also relies on names ignoring case. The loop has to ask AtEndOfFile
// first, because ReadLine throws at the end.
std::vector<std::string> ReadAll(FakePlatform& fake, std::string_view bytes) {
  fake.SetFile("T.TXT", bytes);
  fake.OpenRead(3, "t.txt");
  std::vector<std::string> lines;
  while (!fake.AtEndOfFile(3)) lines.push_back(fake.ReadLine(3));
  fake.CloseChannel(3);
  return lines;
}

// CR ends a line, with or without LF behind it. A lone LF is part of the text, and so is a CR
// right after it. Ctrl-Z ends the file, and NUL bytes are dropped.
TEST(FakePlatform, ReadsLinesByTheDosRules) {
  // The Ctrl-Z literal is split because "\x1aB" would read B as another hex digit; the NUL case
  // passes its length, 5, because the string would otherwise stop at the NUL.
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A\nB\n"}},
      {"A\n\rB\r", {"A\n\rB"}},
      {"A\rB", {"A", "B"}},
      {std::string("A\x1a"
                   "B"),
       {"A"}},
      {std::string("A\0B\r\n", 5), {"AB"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    EXPECT_EQ(ReadAll(fake, c.bytes), c.lines) << c.bytes;
  }
}

TEST(FakePlatform, ReadPastTheEndFails) {
  FakePlatform fake;
  fake.SetFile("E.TXT", "");
  fake.OpenRead(2, "E.TXT");
  EXPECT_TRUE(fake.AtEndOfFile(2));
  EXPECT_THROW(fake.ReadLine(2), Failure);
}

TEST(FakePlatform, AppendGoesOverATrailingCtrlZ) {
  FakePlatform fake;
  fake.SetFile("FILE.LST", "OLD\r\n\x1a");
  fake.OpenAppend(1, "FILE.LST");
  fake.WriteLine(1, "NEW");
  EXPECT_EQ(fake.File("file.lst"), "OLD\r\nNEW\r\n");
  fake.CloseChannel(1);
  fake.SetFile("FILE.LST", "OLD\r\n\x1a");
  fake.OpenAppend(1, "FILE.LST");
  // The length is 5, "OLD" with CR LF: the closing Ctrl-Z is not counted.
  EXPECT_EQ(fake.ChannelLength(1), 5u);
  fake.CloseChannel(1);
  EXPECT_EQ(fake.File("file.lst"), "OLD\r\n\x1a") << "nothing written: the Ctrl-Z stays";
}

TEST(FakePlatform, RefusesWhatDosRefuses) {
  FakePlatform fake;
  fake.SetFile("RO.TXT", "x", /*read_only=*/true);
  EXPECT_THROW(fake.OpenWrite(5, "RO.TXT"), Failure);
  fake.SetFile("A.TXT", "x");
  fake.OpenRead(3, "A.TXT");
  EXPECT_THROW(fake.OpenRead(3, "A.TXT"), Failure);
  // Another channel does not help: a file open for reading cannot be opened for writing.
  EXPECT_THROW(fake.OpenWrite(5, "A.TXT"), Failure);
  EXPECT_THROW(fake.OpenRead(4, "MISSING"), Failure);
  // The limit lies between these two lines: 124 characters run, 125 are refused.
  EXPECT_THROW(fake.RunCommand(std::string(125, 'x')), Failure);
  EXPECT_NO_THROW(fake.RunCommand(std::string(124, 'x')));
}

TEST(FakePlatform, ConsoleStartsALineForATextThatDoesNotFit) {
  FakePlatform fake;
  fake.SetColours(15, 0);
  fake.ConsoleWrite(std::string(70, 'a'));
  fake.ConsoleWrite("0123456789");
  fake.ConsoleWrite("b");
  // 70 + 10 = 80 characters just fill the row, so no line end is added; below, 70 + 11 = 81 do not
  // fit, and the text starts on a new line.
  EXPECT_EQ(fake.Console(), "{15/0}" + std::string(70, 'a') + "0123456789" + "b");
  FakePlatform other;
  other.ConsoleWrite(std::string(70, 'a'));
  other.ConsoleWriteLine("0123456789X");
  EXPECT_EQ(other.Console(), std::string(70, 'a') + "\n0123456789X\n");
}

TEST(FakePlatform, FullDiskWritesWhatFitsThenFails) {
  FakePlatform fake;
  fake.disk_free = 4;
  fake.OpenWrite(1, "F");
  EXPECT_THROW(fake.WriteLine(1, "ABCDEF"), Failure);
  // The part that fitted stays in the file after the failure, so cutting it off is left to the
  // code that wrote it.
  EXPECT_EQ(fake.File("F"), "ABCD");
}

}  // namespace
}  // namespace quillar
