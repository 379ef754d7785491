// One table of DOS text-line cases, read both by the real channels over host files and by
// the fake platform the step tests use, so that the two readers cannot drift apart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/channels/text_channels.h"
#include "platform/dos/dos_fs.h"
#include "platform/interfaces/failure.h"
#include "support/fake_platform.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

// Every line of the bytes, and whether the reader then reports the end and refuses a read.
struct Reading {
  std::vector<std::string> lines;
  bool ended_at_once = false;
  bool read_refused = false;
};

// Works for any type with these three calls, so both readers go through the same loop. Channel 3
// must already be open for reading; it is closed here.
template <typename Reader>
Reading ReadAll(Reader& reader) {
  Reading reading;
  while (!reader.AtEndOfFile(3)) reading.lines.push_back(reader.ReadLine(3));
  // Asked again after the loop has seen the end, to show that the answer holds when repeated.
  reading.ended_at_once = reader.AtEndOfFile(3);
  // Only a Failure counts as a refusal. If ReadLine returns normally, read_refused stays false and
  // the test fails.
  try {
    reader.ReadLine(3);
  } catch (const Failure&) {
    reading.read_refused = true;
  }
  reader.CloseChannel(3);
  return reading;
}

Reading ReadWithChannels(const std::string& bytes) {
  // Declared first and so destroyed last: the directory object outlives the file system and the
  // channels that use its path.
  testing::Scratch scratch;
  DosFileSystem fs({{'X', scratch.path()}});
  TextChannels channels(fs, scratch.path());
  scratch.Write("IN.TXT", bytes);
  channels.OpenRead(3, "IN.TXT");
  return ReadAll(channels);
}

Reading ReadWithFake(const std::string& bytes) {
  FakePlatform fake;
  fake.SetFile("IN.TXT", bytes);
  fake.OpenRead(3, "IN.TXT");
  return ReadAll(fake);
}

// A CR ends a line and takes a directly following LF with it. An LF met otherwise is data, and a
// CR straight after it is data too, so "A\n\rB\r" is one line; an LF swallowed by a CR gives no
// such cover, so "\r\n\r" is two empty lines. A NUL is dropped but still separates LF from CR.
// Ctrl-Z ends the data even after an LF, and a last line needs no CR.
TEST(DosTextLines, BothReadersFollowTheLineRules) {
  const std::size_t block = 64 * 1024;  // the real reader's read size
  // These lengths put the line-end characters on the block edge. A block holds bytes 0 to 65535:
  // after almost, the next character is byte 65535 and the one after it opens the second block.
  // After nearly, two LFs fill bytes 65534 and 65535, and the CR comes first in the next block.
  // The reader must therefore carry what it saw last from one block to the next.
  const std::string almost(block - 1, 'x');
  const std::string nearly(block - 2, 'y');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF ends lines", "A\r\nB\r\n", {"A", "B"}},
      {"LF alone stays inside", "A\nB\n", {"A\nB\n"}},
      {"LF CR does not end", "A\n\rB\r", {"A\n\rB"}},
      {"CR without LF ends", "A\rB", {"A", "B"}},
      {"LF LF CR stays one line", "A\n\n\rB", {"A\n\n\rB"}},
      {"LF LF CR, then a CR LF line end", "A\n\n\rB\r\nC", {"A\n\n\rB", "C"}},
      {"three LF then CR", "A\n\n\n\rB\rC", {"A\n\n\n\rB", "C"}},
      {"LF CR LF stays one line", "A\n\r\nB\r\nC", {"A\n\r\nB", "C"}},
      {"LF at the end of the file", "A\n", {"A\n"}},
      {"LF LF at the end of the file", "A\n\n", {"A\n\n"}},
      {"LF before a Ctrl-Z", "A\n\x1a\r", {"A\n"}},
      {"a NUL is the character after the LF", std::string("A\n\0\rB", 5), {"A\n", "B"}},
      {"a lone CR", "\r", {""}},
      {"CR CR", "\r\r", {"", ""}},
      {"CR LF CR", "\r\n\r", {"", ""}},
      {"Ctrl-Z ends the data", "A\x1a\r\nB", {"A"}},
      {"empty file", "", {}},
      {"CR LF across the block edge", almost + "\r\nB", {almost, "B"}},
      {"LF LF across the block edge", almost + "\n\n\rB\rC", {almost + "\n\n\rB", "C"}},
      {"LF LF before the edge, CR after", nearly + "\n\n\rB\rC", {nearly + "\n\n\rB", "C"}},
      {"LF at the block end, CR after", almost + "\n\rB\rC", {almost + "\n\rB", "C"}},
  };
  const std::pair<const char*, std::function<Reading(const std::string&)>> readers[] = {
      {"channels", ReadWithChannels},
      {"fake", ReadWithFake},
  };
  for (const Case& c : cases) {
    for (const auto& [name, read] : readers) {
      // Names the case and the reader in a failure message, since both readers share the
      // expectations below.
      SCOPED_TRACE(std::string(c.what) + " / " + name);
      const Reading reading = read(c.bytes);
      EXPECT_EQ(reading.lines, c.lines);
      EXPECT_TRUE(reading.ended_at_once);
      EXPECT_TRUE(reading.read_refused);
    }
  }
}

}  // namespace
}  // namespace quillar
