// The archive a description was extracted from, known to the run as that extraction read it:
// its record takes that identity instead of looking at the file once more.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/host/host_platform.h"
#include "platform/interfaces/archive_digests.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/console.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;

class ArchiveDescribedTest : public ::testing::TestWithParam<bool> {
 protected:
  ArchiveDescribedTest() : old_cwd_(fs::current_path()) {
    fs::create_directories(scratch_ / "ZIPS");
    scratch_.Write("src/FILE_ID.DIZ", "A description\r\n");
    MakeZip("T.ZIP", "README.TXT");
    MakeZip("U.ZIP", "OTHER.TXT");
    fs::current_path(scratch_.path());
    Speedups speedups;
    speedups.enabled = GetParam();
    platform_ = std::make_unique<HostPlatform>(std::vector<std::string>{}, Settings{},
                                               ConsoleSettings{}, speedups);
  }
  ~ArchiveDescribedTest() override { fs::current_path(old_cwd_); }

  void MakeZip(const std::string& name, const std::string& other) {
    scratch_.Write("src/" + other, "other bytes of " + name);
    testing::Sh("cd '" + (scratch_ / "src").string() + "' && zip -q -X ../ZIPS/" + name +
                " FILE_ID.DIZ " + other);
  }
  ArchiveDigests& digests() { return platform_->archive_digests(); }
  void Extract(const std::string& archive) {
    platform_->RunCommand("PKUNZIP -o " + archive + " FILE_ID.DIZ > nul");
  }
  std::string ExtractedLine() {
    platform_->OpenRead(1, "FILE_ID.DIZ");
    std::string line = platform_->ReadLine(1);
    platform_->CloseChannel(1);
    return line;
  }

  testing::Scratch scratch_;
  fs::path old_cwd_;
  std::unique_ptr<HostPlatform> platform_;
};

TEST_P(ArchiveDescribedTest, IsTheArchiveAsTheExtractionReadItToldOnce) {
  const std::optional<FileIdentity> before = platform_->Identify("ZIPS\\T.ZIP");
  ASSERT_TRUE(before);
  Extract("ZIPS\\T.ZIP");
  EXPECT_EQ(ExtractedLine(), "A description");
  // Rewritten after its description was taken: the record is of the file it came from.
  fs::copy_file(scratch_ / "ZIPS/U.ZIP", scratch_ / "ZIPS/T.ZIP",
                fs::copy_options::overwrite_existing);
  const std::optional<FileIdentity> described = digests().ArchiveDescribed("ZIPS\\T.ZIP");
  ASSERT_TRUE(described);
  EXPECT_EQ(*described, *before);
  EXPECT_NE(*described, *platform_->Identify("ZIPS\\T.ZIP"));
  EXPECT_EQ(digests().ArchiveDescribed("ZIPS\\T.ZIP"), std::nullopt);
}

TEST_P(ArchiveDescribedTest, IsNothingUnlessTheCommandJustRunExtractedFromThatName) {
  struct Case {
    const char* what;
    const char* after;  ///< a command run after the extraction; none: nothing
    const char* asked;  ///< the name the record asks for
  };
  const Case cases[] = {
      {"another name", nullptr, "ZIPS\\U.ZIP"},
      {"the same file by another spelling", nullptr, "zips\\t.zip"},
      {"a command after it", "REM", "ZIPS\\T.ZIP"},
      {"a test after it", "PKUNZIP -t ZIPS\\T.ZIP > nul", "ZIPS\\T.ZIP"},
  };
  for (const Case& c : cases) {
    Extract("ZIPS\\T.ZIP");
    if (c.after != nullptr) platform_->RunCommand(c.after);
    EXPECT_EQ(digests().ArchiveDescribed(c.asked), std::nullopt) << c.what;
  }
  // A batch's line after the extraction.
  scratch_.Write("X.BAT", "@ECHO OFF\r\nPKUNZIP -o ZIPS\\T.ZIP FILE_ID.DIZ > nul\r\nREM done\r\n");
  platform_->RunCommand("X.BAT");
  EXPECT_EQ(ExtractedLine(), "A description");
  EXPECT_EQ(digests().ArchiveDescribed("ZIPS\\T.ZIP"), std::nullopt);
  // Only a test, no extraction: nothing was described.
  platform_->RunCommand("PKUNZIP -t ZIPS\\T.ZIP > nul");
  EXPECT_EQ(digests().ArchiveDescribed("ZIPS\\T.ZIP"), std::nullopt);
}

TEST_P(ArchiveDescribedTest, IsNothingForAnArchiveAHostProgramRead) {
  // Junk in front: libzip cannot read the directory, and unzip extracts by the file's name.
  const std::string zip = *scratch_.Read("ZIPS/T.ZIP");
  scratch_.Write("ZIPS/T.ZIP", std::string(64, 'J') + zip);
  Extract("ZIPS\\T.ZIP");
  EXPECT_EQ(ExtractedLine(), "A description");
  EXPECT_EQ(digests().ArchiveDescribed("ZIPS\\T.ZIP"), std::nullopt);
}

TEST_P(ArchiveDescribedTest, IsAnArjArchiveAsItsImageWasReadWithTheShortcuts) {
  testing::Sh("cd '" + (scratch_ / "src").string() +
              "' && arj a -y ../ZIPS/T.ARJ FILE_ID.DIZ README.TXT > /dev/null");
  const std::optional<FileIdentity> before = platform_->Identify("ZIPS\\T.ARJ");
  ASSERT_TRUE(before);
  platform_->RunCommand("ARJ t ZIPS\\T.ARJ > nul");
  platform_->RunCommand("ARJ x ZIPS\\T.ARJ FILE_ID.DIZ > nul");
  EXPECT_EQ(ExtractedLine(), "A description");
  const std::optional<FileIdentity> described = digests().ArchiveDescribed("ZIPS\\T.ARJ");
  // Without them the members are read from the file as they go: it is looked at again.
  if (GetParam()) {
    ASSERT_TRUE(described);
    EXPECT_EQ(*described, *before);
  } else {
    EXPECT_EQ(described, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutShortcuts, ArchiveDescribedTest, ::testing::Bool());

}  // namespace
}  // namespace quillar
