/*
 * Drives TextChannels against real files in a scratch directory and compares the bytes left there,
 * the lines read back and the exact failure messages. The fixture maps drive X to that directory
 * and also hands it to the channels, so bare names and X: names reach the same files. A test opens
 * a numbered channel, reads or writes through it and closes it before looking at the file, unless
 * pending data or a clash between open channels is the point. Refusals arrive as Failure
 * exceptions, which FailureOf turns into text.
 */
#include "platform/channels/text_channels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/interfaces/failure.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;
using testing::Scratch;

class ChannelsTest : public ::testing::Test {
 protected:
  ChannelsTest() : dos_({{'X', scratch_.path()}}), channels_(dos_, scratch_.path()) {}

  // The message of the failure that `body` throws, or "no failure".
  template <typename Body>
  static std::string FailureOf(Body body) {
    // Only Failure is caught; an exception of another type passes through and fails the test
    // instead of being taken for a refusal.
    try {
      body();
    } catch (const Failure& f) {
      return f.what();
    }
    return "no failure";
  }

  // The order of these three matters: members are built from top to bottom, dos_ and channels_
  // both need the path of scratch_, and channels_ is given dos_. They are destroyed in the
  // opposite order.
  Scratch scratch_;
  DosFileSystem dos_;
  TextChannels channels_;
};

TEST_F(ChannelsTest, ReadsAndAppendsByTheDosTextRules) {
  const std::string big(65535, 'x');  // the reader's block ends right behind it
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    std::string appended;  // the file after appending the line "N"
  };
  // In reading, a CR ends a line and takes the LF behind it along, but an LF that comes first is
  // kept as text, together with a CR right behind it. In appending, a Ctrl-Z near the end is cut
  // off with what follows: "A\r\n\x1a" and "junk" become "A\r\nN\r\n". With 200 bytes behind it
  // the Ctrl-Z stays, and the new line goes to the very end.
  const Case cases[] = {
      {"CR LF lines", "A\r\nB\r\n", {"A", "B"}, "A\r\nB\r\nN\r\n"},
      {"LF only stays inside", "A\nB\n", {"A\nB\n"}, "A\nB\nN\r\n"},
      {"LF CR does not end", "A\n\rB\r", {"A\n\rB"}, "A\n\rB\rN\r\n"},
      {"CR alone ends", "A\rB", {"A", "B"}, "A\rBN\r\n"},
      {"Ctrl-Z ends the data",
       "A\x1a"
       "B",
       {"A"},
       "AN\r\n"},
      {"empty file", "", {}, "N\r\n"},
      {"NUL dropped", std::string("A\0B\r\n\0", 6), {"AB", ""}, std::string("A\0B\r\n\0N\r\n", 9)},
      {"long line", std::string(300, 'L') + "\r\n", {std::string(300, 'L')}, ""},
      {"LF then LF", "A\n\nB\r\nC", {"A\n\nB", "C"}, ""},
      {"LF at the end", "A\n", {"A\n"}, ""},
      {"LF takes the Ctrl-Z's place",
       "A\n\x1a"
       "B",
       {"A\n"},
       ""},
      {"CR at a block end", big + "\r\nB", {big, "B"}, ""},
      {"LF at a block end", big + "\nC\rD", {big + "\nC", "D"}, ""},
      {"Ctrl-Z last", "A\r\n\x1a", {"A"}, "A\r\nN\r\n"},
      {"Ctrl-Z with junk behind",
       "A\r\n\x1a"
       "junk",
       {"A"},
       "A\r\nN\r\n"},
      {"Ctrl-Z far back",
       "A\x1a" + std::string(200, 'y'),
       {"A"},
       "A\x1a" + std::string(200, 'y') + "N\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_.Write("IN.TXT", c.bytes);
    channels_.OpenRead(3, "in.txt");
    std::vector<std::string> lines;
    while (!channels_.AtEndOfFile(3)) lines.push_back(channels_.ReadLine(3));
    EXPECT_EQ(lines, c.lines);
    // Reading on is a failure, not an empty line, so a loop has to ask AtEndOfFile first. The
    // message names the file in capitals although it was opened as "in.txt".
    EXPECT_EQ(FailureOf([&] { channels_.ReadLine(3); }), "cannot read from IN.TXT: end of file");
    EXPECT_TRUE(channels_.AtEndOfFile(3));  // the end stays
    channels_.CloseChannel(3);
    // An empty `appended` marks a case for reading only; it cannot be a real result, since
    // appending leaves at least "N\r\n".
    if (c.appended.empty()) continue;
    channels_.OpenAppend(1, "IN.TXT");
    channels_.WriteLine(1, "N");
    channels_.CloseChannel(1);
    EXPECT_EQ(*scratch_.Read("IN.TXT"), c.appended);
  }
}

TEST_F(ChannelsTest, AppendingWithoutWritingLeavesTheFile) {
  scratch_.Write("A.TXT", "A\r\n\x1a");
  channels_.OpenAppend(1, "A.TXT");
  // The file has 4 bytes, but the length stops before the Ctrl-Z, where a new line would go. The
  // Ctrl-Z itself is still in the file afterwards, because nothing was written.
  EXPECT_EQ(channels_.Length(1), 3u);
  channels_.CloseChannel(1);
  EXPECT_EQ(*scratch_.Read("A.TXT"), "A\r\n\x1a");
}

TEST_F(ChannelsTest, CreatesFilesInCapitalsAndOpensThroughTheView) {
  channels_.OpenWrite(1, "file.lst");
  channels_.WriteLine(1, std::string(500, 'w'));
  channels_.CloseChannel(1);
  EXPECT_EQ(*scratch_.Read("FILE.LST"), std::string(500, 'w') + "\r\n");
  scratch_.Write("long archive name.zip", "Z\r\n");
  // The host name is too long for DOS, so the file is opened by the alias DosNameFor gives, and
  // through the drive instead of by a bare name.
  channels_.OpenRead(3, "X:\\" + DosNameFor("long archive name.zip"));
  EXPECT_EQ(channels_.ReadLine(3), "Z");
  channels_.CloseChannel(3);
  scratch_.Write("readme", "R");
  // A slash serves as well as a backslash, and the blanks that pad an empty extension do not
  // count: this finds the host file "readme".
  channels_.OpenRead(3, "X:/README.   ");
  EXPECT_EQ(channels_.ReadLine(3), "R");
  channels_.CloseChannel(3);
  channels_.OpenAppend(2, "readme");  // the existing small-letter file, not a new one
  channels_.WriteLine(2, "S");
  channels_.CloseChannel(2);
  EXPECT_EQ(*scratch_.Read("readme"), "RS\r\n");
  EXPECT_FALSE(scratch_.Exists("README"));
}

TEST_F(ChannelsTest, RefusesWhatDosRefuses) {
  scratch_.Write("RO.TXT", "r");
  scratch_.MakeReadOnly("RO.TXT");
  scratch_.MakeDirectory("DIR");
  scratch_.Write("OPEN.TXT", "o");
  // Channel 2 stays open during the whole table: the cases for a channel in use, a file in use and
  // writing to a reader rely on it.
  channels_.OpenRead(2, "OPEN.TXT");
  struct Case {
    std::function<void()> action;
    std::string message;
  };
  const Case cases[] = {
      {[&] { channels_.OpenRead(4, "FILE.IDX"); },
       "cannot open FILE.IDX for reading: no such file"},
      {[&] { channels_.OpenRead(4, "NODIR\\FILE.IDX"); },
       "cannot open NODIR\\FILE.IDX for reading: path not found"},
      {[&] { channels_.OpenRead(4, "dir"); }, "cannot open DIR for reading: it is a directory"},
      {[&] { channels_.OpenRead(2, "OPEN.TXT"); },
       "cannot open OPEN.TXT for reading: channel 2 is already open"},
      {[&] { channels_.OpenWrite(1, "ro.txt"); }, "cannot open RO.TXT for writing: read-only file"},
      {[&] { channels_.OpenAppend(1, "RO.TXT"); },
       "cannot open RO.TXT for appending: read-only file"},
      {[&] { channels_.OpenWrite(1, "OPEN.TXT"); },
       "cannot open OPEN.TXT for writing: the file is open on channel 2"},
      {[&] { channels_.OpenAppend(1, "DIR"); }, "cannot open DIR for appending: it is a directory"},
      {[&] { channels_.OpenWrite(1, "NODIR\\A.TXT"); },
       "cannot open NODIR\\A.TXT for writing: path not found"},
      {[&] { channels_.OpenWrite(1, "*.TXT"); }, "cannot open *.TXT for writing: not a file name"},
      {[&] { channels_.OpenWrite(1, "TOO LONG.TXT"); },
       "cannot open TOO LONG.TXT for writing: not a valid DOS file name"},
      {[&] { channels_.AtEndOfFile(5); }, "cannot test for the end of file: channel 5 is not open"},
      {[&] { channels_.ReadLine(5); }, "cannot read: channel 5 is not open"},
      {[&] { channels_.WriteLine(2, "x"); },
       "cannot write to OPEN.TXT: channel 2 is open for reading"},
      {[&] { channels_.OpenRead(16, "OPEN.TXT"); }, "channel 16 does not exist (1 to 15)"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureOf(c.action), c.message);
  // A refused OpenWrite must fail before it empties the file, so both files still hold their one
  // byte.
  EXPECT_EQ(*scratch_.Read("RO.TXT"), "r");
  EXPECT_EQ(*scratch_.Read("OPEN.TXT"), "o");
  channels_.CloseChannel(7);  // a closed channel is left alone
  channels_.CloseChannel(2);
  channels_.CloseChannel(2);
}

TEST_F(ChannelsTest, ReportsAWriteFailureOnClose) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // /dev/full can be opened for writing, but each write to it fails for lack of space. That gives
  // a full disk without filling one.
  DosFileSystem dev({{'D', "/dev"}});
  TextChannels channels(dev, scratch_.path());
  channels.OpenWrite(1, "D:\\FULL");
  // This call stands outside FailureOf: the short line is only held back here, and the error has
  // to come out when closing writes it.
  channels.WriteLine(1, "lost");
  EXPECT_EQ(FailureOf([&] { channels.CloseChannel(1); }),
            "cannot write to D:\\FULL: no space left on device");
  channels.CloseChannel(1);  // closed all the same
}

TEST_F(ChannelsTest, MeasuresCutsAndFlushes) {
  scratch_.Write("IDX", "OLD\r\n\x1a");
  channels_.OpenAppend(4, "IDX");
  channels_.WriteLine(4, "ONE");
  // "OLD\r\n" and "ONE\r\n" make 10: the line still pending counts, the Ctrl-Z does not.
  EXPECT_EQ(channels_.Length(4), 10u);
  channels_.Flush(4, false);
  EXPECT_EQ(*scratch_.Read("IDX"), "OLD\r\nONE\r\n");
  channels_.WriteLine(4, "TWO");
  // With "TWO\r\n" the length is 15, of which 10 bytes are in the file. Cutting to 12 leaves "TW"
  // pending; cutting to 5 then has to drop that and shorten the file too.
  channels_.Truncate(4, 12);  // cuts pending data
  channels_.Truncate(4, 5);   // and data already written
  channels_.WriteLine(4, "THREE");
  channels_.Flush(4, true);
  EXPECT_EQ(*scratch_.Read("IDX"), "OLD\r\nTHREE\r\n");
  EXPECT_EQ(channels_.Length(4), 12u);
  // The length is 12 by now (5 and the 7 of "THREE\r\n"), and Truncate refuses to make a file
  // longer.
  EXPECT_NE(FailureOf([&] { channels_.Truncate(4, 13); }), "no failure");
  channels_.CloseChannel(4);
  EXPECT_NE(FailureOf([&] { channels_.Length(4); }), "no failure");
}

TEST_F(ChannelsTest, WritingALongerFileLeavesOnlyTheNewLines) {
  struct Case {
    const char* name;
    // Runs between OpenWrite and CloseChannel on channel 5, so a case neither opens nor closes it.
    std::function<void(TextChannels&)> write;
    std::string expected;
  };
  const Case cases[] = {
      {"closed", [](TextChannels& c) { c.WriteLine(5, "new"); }, "new\r\n"},
      {"nothing written", [](TextChannels&) {}, ""},
      {"flushed, then more",
       [](TextChannels& c) {
         c.WriteLine(5, "one");
         c.Flush(5, true);
         c.WriteLine(5, "two");
       },
       "one\r\ntwo\r\n"},
      {"cut back",
       [](TextChannels& c) {
         c.WriteLine(5, "keep");
         c.Flush(5, false);
         c.WriteLine(5, "drop");
         // Six bytes are "keep\r\n", so the cut falls exactly where the flushed data ends and
         // "drop" goes.
         c.Truncate(5, 6);
       },
       "keep\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 302 bytes the old content is longer than any of the new ones, so a tail that was not cut
    // off would show.
    scratch_.Write("FILE_ID.DIZ", std::string(300, 'o') + "\r\n");
    channels_.OpenWrite(5, "FILE_ID.DIZ");
    c.write(channels_);
    channels_.CloseChannel(5);
    EXPECT_EQ(*scratch_.Read("FILE_ID.DIZ"), c.expected);
  }
}

TEST_F(ChannelsTest, ReadersSeeWhatAnotherChannelWrote) {
  channels_.OpenWrite(1, "SHARED.TXT");
  channels_.WriteLine(1, "first");
  // Channel 1 is neither flushed nor closed here, yet the line must be readable. A second channel
  // may read a file being written, whereas opening a file for writing while it is being read is
  // refused.
  channels_.OpenRead(3, "SHARED.TXT");
  EXPECT_EQ(channels_.ReadLine(3), "first");
  channels_.CloseAll();
}

TEST_F(ChannelsTest, DeletesNormalFilesByDosRules) {
  for (const char* name : {"A.ZIP", "b.zip", "C.ZIP", "D.ZIP", "KEEP.ARJ", ".hidden.zip"}) {
    scratch_.Write(name, "z");
  }
  scratch_.MakeDirectory("E.ZIP");
  scratch_.MakeReadOnly("C.ZIP");
  // The pattern in small letters matches host names in either case. Files go in name order, and
  // the first one that cannot be deleted ends the work.
  EXPECT_EQ(FailureOf([&] { channels_.DeleteFiles("x:\\*.zip"); }),
            "cannot delete C.ZIP: read-only file");
  // Stopped at the read-only C.ZIP: the earlier ones went, the later one stays.
  EXPECT_FALSE(scratch_.Exists("A.ZIP"));
  EXPECT_FALSE(scratch_.Exists("b.zip"));
  EXPECT_TRUE(scratch_.Exists("C.ZIP"));
  EXPECT_TRUE(scratch_.Exists("D.ZIP"));
}

TEST_F(ChannelsTest, DeleteRefusals) {
  for (const char* name : {"A.ZIP", "B.ZIP", "OPEN.ZIP", "KEEP.ARJ", ".hidden.zip"}) {
    scratch_.Write(name, "z");
  }
  scratch_.MakeDirectory("E.ZIP");
  scratch_.Write("RO.ZIP", "r");
  scratch_.MakeReadOnly("RO.ZIP");
  // Held open during the table, so that deleting OPEN.ZIP is refused with the channel's number in
  // the message.
  channels_.OpenRead(3, "OPEN.ZIP");
  struct Case {
    const char* name;
    std::string message;
  };
  const Case cases[] = {
      {"*.TXT", "cannot delete *.TXT: no such file"},
      {"E.ZIP", "cannot delete E.ZIP: no such file"},
      {DosNameFor(".hidden.zip").c_str(),
       "cannot delete " + DosNameFor(".hidden.zip") + ": no such file"},
      {"ro.zip", "cannot delete RO.ZIP: read-only file"},
      {"open.zip", "cannot delete OPEN.ZIP: the file is open on channel 3"},
      {"NODIR\\*.*", "cannot delete NODIR\\*.*: path not found"},
      {"?.ZIP", "no failure"},
  };
  // "?.ZIP" matches names of one letter: A.ZIP and B.ZIP go, and the directory E.ZIP is passed
  // over without a failure. Asked for by its own name, that directory counts as no such file.
  for (const Case& c : cases)
    EXPECT_EQ(FailureOf([&] { channels_.DeleteFiles(c.name); }), c.message) << c.name;
  EXPECT_FALSE(scratch_.Exists("A.ZIP"));
  EXPECT_FALSE(scratch_.Exists("B.ZIP"));
  for (const char* kept : {"OPEN.ZIP", "KEEP.ARJ", ".hidden.zip", "E.ZIP", "RO.ZIP"}) {
    EXPECT_TRUE(scratch_.Exists(kept)) << kept;
  }
}

}  // namespace
}  // namespace quillar
