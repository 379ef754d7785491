#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "shell/shell_fixture.h"

namespace quillar {
namespace {

std::optional<dev_t> DeviceOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// A MOVE whose destination lies on another file system (a tmpfs mounted for the test, or
// /dev/shm when that is one): the archive must arrive whole and leave only afterwards.
class CrossDeviceMoveTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    other_ = root_ / "OTHER";
    std::filesystem::create_directory(other_);
    if (::mount("tmpfs", other_.c_str(), "tmpfs", 0, "size=4m") == 0) {
      mounted_ = true;
      return;
    }
    // No right to mount: /dev/shm, when it is on a device of its own, stands in for it.
    std::filesystem::path shm = "/dev/shm";
    if (DeviceOf(shm) && DeviceOf(shm) != DeviceOf(root_)) {
      std::string pattern = (shm / "shellmove-XXXXXX").string();
      if (::mkdtemp(pattern.data()) != nullptr) {
        std::filesystem::remove(other_);
        std::filesystem::create_directory_symlink(pattern, other_);
        shm_dir_ = pattern;
      }
    }
  }
  void TearDown() override {
    if (mounted_) ::umount(other_.c_str());
    if (!shm_dir_.empty()) std::filesystem::remove_all(shm_dir_);
    ShellFixture::TearDown();
  }
  bool OnOtherDevice() const {
    return DeviceOf(other_) && DeviceOf(other_) != DeviceOf(root_ / "ZIPS");
  }

  std::filesystem::path other_;
  std::filesystem::path shm_dir_;
  bool mounted_ = false;
};

TEST_F(CrossDeviceMoveTest, CopiesThenRemovesTheSource) {
  std::string data(200000, 'z');
  WriteFile("ZIPS/GAME.ZIP", data);
  if (!OnOtherDevice()) GTEST_SKIP() << "no second file system to move onto";
  auto before = std::filesystem::last_write_time(root_ / "ZIPS/GAME.ZIP");
  EXPECT_EQ(Run("MOVE C:\\ZIPS\\GAME.ZIP C:\\OTHER > nul"), 0) << err();
  EXPECT_FALSE(Exists("ZIPS/GAME.ZIP"));
  EXPECT_EQ(ReadFile("OTHER/GAME.ZIP").value_or(""), data);
  EXPECT_EQ(std::filesystem::last_write_time(other_ / "GAME.ZIP"), before);
  // No temporary file is left beside it.
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(other_)) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 1u);

  // A second archive of the same name goes there too, under the next free name.
  WriteFile("ZIPS/GAME.ZIP", "second");
  EXPECT_EQ(Run("MOVE C:\\ZIPS\\GAME.ZIP C:\\OTHER > nul"), 0);
  EXPECT_FALSE(Exists("ZIPS/GAME.ZIP"));
  EXPECT_EQ(ReadFile("OTHER/GAME~1.ZIP").value_or(""), "second");
  EXPECT_EQ(ReadFile("OTHER/GAME.ZIP").value_or(""), data);
}

TEST_F(CrossDeviceMoveTest, AFullDestinationKeepsTheSource) {
  if (!mounted_) GTEST_SKIP() << "needs a small tmpfs of its own";
  std::string data(5 * 1024 * 1024, 'f');  // more than the 4 MB the file system holds
  WriteFile("ZIPS/HUGE.ZIP", data);
  EXPECT_EQ(Run("MOVE C:\\ZIPS\\HUGE.ZIP C:\\OTHER > nul"), 1);
  EXPECT_EQ(ReadFile("ZIPS/HUGE.ZIP").value_or("").size(), data.size());
  EXPECT_FALSE(std::filesystem::exists(other_ / "HUGE.ZIP"));
  EXPECT_TRUE(std::filesystem::is_empty(other_));
}

TEST_F(CrossDeviceMoveTest, OutputOntoAFullDiskIsReported) {
  if (!mounted_) GTEST_SKIP() << "needs a small tmpfs of its own";
  WriteFile("BIG.TXT", std::string(5 * 1024 * 1024, 't'));
  Run("TYPE BIG.TXT > C:\\OTHER\\COPY.TXT");
  EXPECT_EQ(err(), "Write failure, output incomplete - C:\\OTHER\\COPY.TXT\r\n");
}

}  // namespace
}  // namespace quillar
