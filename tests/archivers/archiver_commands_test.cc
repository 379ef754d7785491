#include <gtest/gtest.h>

#include "archiver_fixture.h"
#include "platform/archivers/archivers.h"
#include "platform/shell/shell.h"

namespace quillar {
namespace {

class ArchiverCommands : public ArchiverFixture {
 protected:
  // Both archives hold one six-byte member, "desc" and a line end; the source file is removed so
  // that a FILE_ID.DIZ found later can only come from extraction.
  void SetUp() override {
    testing::Sh("cd '" + scratch_.path().string() + "' && printf 'desc\\r\\n' > FILE_ID.DIZ && " +
                "zip -q GOOD.ZIP FILE_ID.DIZ && arj a -y GOOD.ARJ FILE_ID.DIZ >/dev/null && " +
                "rm FILE_ID.DIZ");
  }

  // Runs with PATH pointing at an empty directory, so that no host program is found.
  std::optional<int> RunWithoutHostPrograms(
      std::optional<int> (*handler)(CommandContext&, const std::vector<std::string>&),
      std::vector<std::string> args) {
    // An existing directory is no error here, so one test may call this repeatedly.
    std::filesystem::create_directory(scratch_ / "nobin");
    const char* path = std::getenv("PATH");
    // Copied before `setenv`, which may invalidate the pointer `getenv` returned.
    std::string saved = path ? path : "";
    ::setenv("PATH", (scratch_ / "nobin").c_str(), 1);
    std::optional<int> status = Run(handler, std::move(args));
    ::setenv("PATH", saved.c_str(), 1);
    return status;
  }
};

TEST_F(ArchiverCommands, SwitchesAndArguments) {
  EXPECT_EQ(Run(&RunPkunzip, {"-t", "C:\\GOOD.ZIP"}), 0);
  EXPECT_EQ(Run(&RunPkunzip, {"-t", "C:\\GOOD"}), 0);  // the extension is taken as .ZIP
  // The archive is the sound one from above, so status 1 comes from the switch alone.
  EXPECT_EQ(Run(&RunPkunzip, {"-x", "C:\\GOOD.ZIP"}), 1);
  EXPECT_NE(out_.text().find("unknown option -x"), std::string::npos);
  EXPECT_EQ(Run(&RunPkunzip, {"-t", "C:\\NOWHERE.ZIP"}), 1);
  EXPECT_NE(out_.text().find("not found"), std::string::npos);
  EXPECT_EQ(Run(&RunPkunzip, {}), 1);
  EXPECT_EQ(Run(&RunArj, {"q", "C:\\GOOD.ARJ"}), 1);
  EXPECT_EQ(Run(&RunArj, {"t", "-z", "C:\\GOOD.ARJ"}), 1);
  EXPECT_NE(out_.text().find("unknown option -z"), std::string::npos);
  EXPECT_TRUE(NamesIn(work()).empty());
}

TEST_F(ArchiverCommands, ListsZipMembers) {
  EXPECT_EQ(Run(&RunPkunzip, {"-v", "C:\\GOOD.ZIP"}), 0);
  EXPECT_NE(out_.text().find("FILE_ID.DIZ"), std::string::npos) << out_.text();
  // Six bytes gain nothing from deflating, so zip stores the member.
  EXPECT_NE(out_.text().find("Stored"), std::string::npos) << out_.text();
  EXPECT_TRUE(NamesIn(work()).empty());
}

TEST_F(ArchiverCommands, AMissingHostProgramLeavesTheErrorLevelAlone) {
  // `nullopt` differs from both 0 and 1: no status was produced, so a batch file would still see
  // the earlier error level.
  EXPECT_EQ(RunWithoutHostPrograms(&RunArj, {"t", "C:\\GOOD.ARJ"}), std::nullopt);
  EXPECT_NE(err_.text().find("Bad command or file name"), std::string::npos);
  EXPECT_NE(err_.text().find("Debian package arj"), std::string::npos);
  // A ZIP that libzip reads whole needs no host program at all.
  EXPECT_EQ(RunWithoutHostPrograms(&RunPkunzip, {"-t", "C:\\GOOD.ZIP"}), 0);
  EXPECT_EQ(RunWithoutHostPrograms(&RunPkunzip, {"C:\\GOOD.ZIP", "FILE_ID.DIZ"}), 0);
  EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), "desc\r\n");
  // A Shrink member needs unzip.
  QUILLAR_NEED_REALCASES();
  std::filesystem::copy_file(RealCase("zip-legacy/cc-SHRUNK.ZIP"), scratch_ / "SHRUNK.ZIP");
  EXPECT_EQ(RunWithoutHostPrograms(&RunPkunzip, {"-t", "C:\\SHRUNK.ZIP"}), std::nullopt);
  EXPECT_NE(err_.text().find("Bad command or file name"), std::string::npos);
  EXPECT_NE(err_.text().find("Debian package unzip"), std::string::npos);
}

// The batch lines the program writes, run by the interpreter.
TEST_F(ArchiverCommands, TheBatchLinesMoveOnlyDamagedArchives) {
  std::string good = ReadBytes(scratch_ / "GOOD.ZIP");
  // Cutting 30 bytes removes the 22-byte end record and the last 8 bytes of the central directory
  // before it.
  WriteBytes(scratch_ / "BAD.ZIP", good.substr(0, good.size() - 30));
  WriteBytes(scratch_ / "BAD.ARJ", "not an arj archive\r\n");
  std::filesystem::create_directory(scratch_ / "BADDIR");
  StringOutputSink out;
  StringOutputSink err;
  Shell shell(fs_, work(), out, err);
  for (const char* archive : {"GOOD.ZIP", "BAD.ZIP"}) {
    // Output goes to nul, so the error level alone decides the move: 0 leaves the archive in
    // place, 1 sends it to BADDIR.
    scratch_.Write("work/@@@@@@@@.BAT", std::string("@Echo OFF\r\nPKUNZIP -t C:\\") + archive +
                                            " > nul\r\nIF ERRORLEVEL==1 MOVE C:\\" + archive +
                                            " C:\\BADDIR > nul\r\n");
    shell.RunLine("@@@@@@@@.BAT");
  }
  for (const char* archive : {"GOOD.ARJ", "BAD.ARJ"}) {
    scratch_.Write("work/@@@@@@@@.BAT", std::string("@Echo OFF\r\nARJ t C:\\") + archive +
                                            " > nul\r\nIF ERRORLEVEL==1 MOVE C:\\" + archive +
                                            " C:\\BADDIR > nul\r\n");
    shell.RunLine("@@@@@@@@.BAT");
  }
  EXPECT_TRUE(scratch_.Exists("GOOD.ZIP"));
  EXPECT_TRUE(scratch_.Exists("GOOD.ARJ"));
  EXPECT_EQ(NamesIn(scratch_ / "BADDIR"), (std::set<std::string>{"BAD.ZIP", "BAD.ARJ"}));

  scratch_.Write("work/QUIL.DAT", "Y\r\n");
  shell.RunLine("PKUNZIP C:\\GOOD.ZIP FILE_ID.DIZ > nul < QUIL.DAT");
  EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), "desc\r\n");
  // Different content proves that the next run really overwrites, with the "Y" in QUIL.DAT as its
  // input.
  scratch_.Write("work/FILE_ID.DIZ", "old");
  shell.RunLine("PKUNZIP C:\\GOOD.ZIP FILE_ID.DIZ > nul < QUIL.DAT");
  EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), "desc\r\n");
  // Both archives hold the same bytes, so a leftover file would satisfy the ARJ check below
  // without any extraction.
  shell.RunLine("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul");
  shell.RunLine("ARJ x C:\\GOOD.ARJ FILE_ID.DIZ > nul");
  EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), "desc\r\n");
  EXPECT_EQ(out.text(), "");
  // An exact set also shows that redirecting to nul created no file of that name.
  EXPECT_EQ(NamesIn(work()), (std::set<std::string>{"@@@@@@@@.BAT", "FILE_ID.DIZ", "QUIL.DAT"}));
}

}  // namespace
}  // namespace quillar
