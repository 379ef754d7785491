/*
 * Checks how program arguments become one DOS command tail: joined by blanks, in capitals, with
 * host paths rewritten to drive letters and aliases.
 */
#include "platform/host/command_tail.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_names.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

using testing::Scratch;

TEST(CommandTail, ArgumentsBecomeTheirDosForm) {
  Scratch scratch;
  scratch.MakeDirectory("work/zips/new");
  scratch.MakeDirectory("work/BBS Uploads");
  const auto cwd = scratch / "work";
  // Both drives hold the scratch directory, and the deeper root wins: its paths come out under E:,
  // while /nosuch/dir falls to C:.
  DosFileSystem fs({{'C', "/"}, {'E', scratch.path()}});
  const std::string alias = DosNameFor("BBS Uploads");

  struct Case {
    std::vector<std::string> args;
    std::string tail;
  };
  // Blanks in front of the tail go but one at its end stays. A path that does not exist is still
  // translated, its long names aliased.
  const Case cases[] = {
      {{"zips"}, "ZIPS"},
      {{"zips/new/"}, "ZIPS\\NEW"},
      {{(scratch / "work/zips").string()}, "E:\\WORK\\ZIPS"},
      {{"BBS Uploads"}, alias},
      {{(scratch / "work/BBS Uploads").string()}, "E:\\WORK\\" + alias},
      {{"e:\\zips"}, "E:\\ZIPS"},
      {{"  e:\\zips\\new "}, "E:\\ZIPS\\NEW "},
      {{"missing", "two"}, "MISSING TWO"},
      {{(scratch / "work/gone/Old Uploads").string()},
       "E:\\WORK\\GONE\\" + DosNameFor("Old Uploads")},
      {{"/nosuch/dir"}, "C:\\NOSUCH\\DIR"},
      {{"  "}, ""},
      {{}, ""},
      {{"a\tb"}, "A\tB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(BuildCommandTail(c.args, fs, cwd), c.tail);
  }
}

TEST(CommandTail, LongArgumentIsNotCut) {
  // Far longer than a DOS command line could hold.
  const std::string arg(300, 'x');
  DosFileSystem fs({{'C', "/"}});
  EXPECT_EQ(BuildCommandTail({arg}, fs, "/").size(), 300u);
}

}  // namespace
}  // namespace quillar
