// Work files held in memory: what our own code sees of them, and that everything else finds
// them on the disk.

#include "platform/dos/held_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/channels/text_channels.h"
#include "platform/interfaces/failure.h"
#include "shell/shell_fixture.h"

namespace quillar {
namespace {

// The channels and the shell go through the same fs_, so both see a held file, while Exists and
// ReadFile look only at the real disk.
class HeldFilesTest : public ShellFixture {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which hands held_ to the DOS view; made later, it would not
    // be used. The channels need fs_ and so come after.
    held_ = std::make_unique<HeldFiles>();
    ShellFixture::SetUp();
    channels_ = std::make_unique<TextChannels>(*fs_, root_);
  }
  void TearDown() override {
    // The channels use fs_, so they go first. What is still held is written out while the scratch
    // directory exists, before the base removes it.
    channels_.reset();
    held_->WriteOutAll();
    ShellFixture::TearDown();
  }

  void WriteOnChannel(int channel, std::string_view name,
                      std::initializer_list<const char*> lines) {
    channels_->OpenWrite(channel, name);
    for (const char* line : lines) channels_->WriteLine(channel, line);
    channels_->CloseChannel(channel);
  }
  std::string ReadAll(int channel, std::string_view name) {
    channels_->OpenRead(channel, name);
    // The | after each line lets a test see where lines end.
    std::string text;
    while (!channels_->AtEndOfFile(channel)) text += channels_->ReadLine(channel) + "|";
    channels_->CloseChannel(channel);
    return text;
  }
  bool Held(const std::string& name) const { return held_->Holds(root_ / name); }

  std::unique_ptr<TextChannels> channels_;
};

// Case does not matter for a held name: it is written as file_id.diz and found as FILE_ID.DIZ. IF
// EXIST and DEL with the plain name work on the held file without putting it on the disk.
TEST_F(HeldFilesTest, OurOwnCodeReadsWritesTestsAndDeletesThemWithoutTheDisk) {
  WriteOnChannel(3, "file_id.diz", {"First line", "Second"});
  EXPECT_TRUE(Held("FILE_ID.DIZ"));
  EXPECT_FALSE(Exists("FILE_ID.DIZ"));
  EXPECT_EQ(ReadAll(3, "FILE_ID.DIZ"), "First line|Second|");
  EXPECT_EQ(Run("IF EXIST FILE_ID.DIZ ECHO there"), 0);
  EXPECT_EQ(out(), "there\r\n");
  Run("If Exist FILE_ID.DIZ Del FILE_ID.DIZ > nul");
  EXPECT_FALSE(Held("FILE_ID.DIZ"));
  EXPECT_FALSE(Exists("FILE_ID.DIZ"));
  EXPECT_THROW(channels_->OpenRead(3, "FILE_ID.DIZ"), Failure);
  // Other names always go to the disk.
  WriteOnChannel(3, "NOTES.TXT", {"kept"});
  EXPECT_EQ(ReadFile("NOTES.TXT"), "kept\r\n");
}

TEST_F(HeldFilesTest, AHeldBatchFileRunsAndItsMoveReachesTheDisk) {
  WriteFile("A.ZIP", "not really");
  MakeDirectory("BAD");
  WriteOnChannel(3, "@@@@@@@@.BAT", {"@Echo OFF", "ECHO from the batch", "MOVE A.ZIP BAD > nul"});
  // With no such file on the disk, the shell has to take the batch lines from memory; A.ZIP, which
  // they move, is a real file.
  EXPECT_FALSE(Exists("@@@@@@@@.BAT"));
  Run("@@@@@@@@.BAT");
  EXPECT_EQ(out(), "from the batch\r\n");
  EXPECT_TRUE(Exists("BAD/A.ZIP"));
  channels_->DeleteFiles("@@@@@@@@.BAT");
  EXPECT_FALSE(Held("@@@@@@@@.BAT"));
  EXPECT_FALSE(Exists("@@@@@@@@.BAT"));
}

TEST_F(HeldFilesTest, AnythingElseFindsThemWrittenOutFirst) {
  struct Case {
    const char* line;
    const char* on_disk;  // the file that must be on the disk afterwards
  };
  // TYPE and COPY read the contents, while DIR and the pattern search the directory. In each case
  // the held file is written out and is no longer held.
  const Case cases[] = {
      {"TYPE FILE_ID.DIZ > SHOWN.TXT", "SHOWN.TXT"},
      {"COPY FILE_ID.DIZ COPIED.TXT > nul", "COPIED.TXT"},
      {"DIR > LISTING.TXT", "FILE_ID.DIZ"},
      {"IF EXIST *.DIZ ECHO x > nul", "FILE_ID.DIZ"},
  };
  WriteScript("show", "cat FILE_ID.DIZ > HOST.TXT");
  for (const Case& c : cases) {
    WriteOnChannel(5, "FILE_ID.DIZ", {"Description"});
    ASSERT_TRUE(Held("FILE_ID.DIZ")) << c.line;
    Run(c.line);
    EXPECT_FALSE(Held("FILE_ID.DIZ")) << c.line;
    EXPECT_TRUE(Exists(c.on_disk)) << c.line;
    EXPECT_EQ(ReadFile("FILE_ID.DIZ"), "Description\r\n") << c.line;
    // A file already on the disk is not taken into memory, so without this the next case could not
    // start with a held one.
    std::filesystem::remove(root_ / "FILE_ID.DIZ");
  }
  // A host program sees it too.
  WriteOnChannel(5, "FILE_ID.DIZ", {"For the host"});
  Run("show");
  EXPECT_EQ(ReadFile("HOST.TXT"), "For the host\r\n");
}

TEST_F(HeldFilesTest, AFileOnTheDiskIsNeverTakenIn) {
  WriteFile("@@@@@@@@.BAT", "@Echo OFF\r\n");
  std::filesystem::permissions(root_ / "@@@@@@@@.BAT", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  // Holding the name in memory would hide that the disk file cannot be written.
  EXPECT_THROW(channels_->OpenWrite(3, "@@@@@@@@.BAT"), Failure);
  EXPECT_FALSE(Held("@@@@@@@@.BAT"));
  WriteFile("FILE_ID.DIZ", "old\r\n");
  WriteOnChannel(3, "FILE_ID.DIZ", {"new"});
  EXPECT_FALSE(Held("FILE_ID.DIZ"));
  EXPECT_EQ(ReadFile("FILE_ID.DIZ"), "new\r\n");
}

TEST_F(HeldFilesTest, ChannelRulesHoldForHeldFiles) {
  channels_->OpenWrite(3, "FILE_ID.DIZ");
  channels_->WriteLine(3, "abcdef");
  // The six letters and CR LF make 8 bytes. Cut to 3, the file is abc, and a length of 10 is then
  // refused because Truncate does not extend.
  EXPECT_EQ(channels_->Length(3), 8u);
  channels_->Truncate(3, 3);
  EXPECT_THROW(channels_->Truncate(3, 10), Failure);
  // While a channel has the file open, it can be neither opened for writing on another channel nor
  // deleted.
  EXPECT_THROW(channels_->OpenWrite(5, "FILE_ID.DIZ"), Failure);
  EXPECT_THROW(channels_->DeleteFiles("FILE_ID.DIZ"), Failure);
  // Written out while open: the later lines reach the disk file.
  Run("TYPE FILE_ID.DIZ > nul");
  channels_->WriteLine(3, "more");
  channels_->CloseChannel(3);
  EXPECT_EQ(ReadFile("FILE_ID.DIZ"), "abcmore\r\n");
}

TEST_F(HeldFilesTest, ExtractionTakesFileIdDizInAndAsksBeforeReplacingIt) {
  WriteFile("src/FILE_ID.DIZ", "From the archive\r\n");
  ASSERT_EQ(
      std::system(("cd '" + (root_ / "src").string() + "' && zip -q ../D.ZIP FILE_ID.DIZ").c_str()),
      0);
  WriteFile("NO.DAT", "N\r\n");
  EXPECT_EQ(Run("PKUNZIP D.ZIP FILE_ID.DIZ > nul"), 0);
  EXPECT_TRUE(Held("FILE_ID.DIZ"));
  EXPECT_EQ(ReadAll(3, "FILE_ID.DIZ"), "From the archive|");
  WriteOnChannel(5, "FILE_ID.DIZ", {"Cleaned"});
  // The held copy counts as an existing file, so the question is asked and N leaves its text
  // alone; -o below replaces it without asking.
  Run("PKUNZIP D.ZIP FILE_ID.DIZ < NO.DAT");
  EXPECT_NE(out().find("Overwrite FILE_ID.DIZ (Y/N)? N"), std::string::npos);
  EXPECT_EQ(ReadAll(3, "FILE_ID.DIZ"), "Cleaned|");
  Run("PKUNZIP -o D.ZIP FILE_ID.DIZ > nul");
  EXPECT_EQ(ReadAll(3, "FILE_ID.DIZ"), "From the archive|");
  EXPECT_FALSE(Exists("FILE_ID.DIZ"));
}

}  // namespace
}  // namespace quillar
