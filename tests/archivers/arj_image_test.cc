#include "platform/archivers/arj/arj_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "archivers/archiver_fixture.h"

namespace quillar {
namespace {

// The bytes kept for an archive are used only while the file is the one they were read
// from; whatever way the file changes, the next use reads it as it is now.
TEST(ArjImage, KeptBytesServeOnlyTheUnchangedFile) {
  struct Case {
    const char* what;
    std::function<void(const testing::Scratch&)> change;
    bool kept;
  };
  const Case cases[] = {
      {"unchanged", [](const testing::Scratch&) {}, true},
      {"rewritten in place, same size",
       [](const testing::Scratch& s) { s.Write("A.ARJ", std::string(3000, 'b')); }, false},
      {"rewritten with its old modification time",
       [](const testing::Scratch& s) {
         struct stat before;
         ASSERT_EQ(::stat((s / "A.ARJ").c_str(), &before), 0);
         s.Write("A.ARJ", std::string(3000, 'b'));
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, (s / "A.ARJ").c_str(), times, 0), 0);
       },
       false},
      {"replaced by another file",
       [](const testing::Scratch& s) {
         s.Write("B.ARJ", std::string(3000, 'b'));
         std::filesystem::rename(s / "B.ARJ", s / "A.ARJ");
       },
       false},
      {"grown", [](const testing::Scratch& s) { s.Write("A.ARJ", std::string(3001, 'a')); }, false},
  };
  for (const Case& c : cases) {
    testing::Scratch scratch;
    scratch.Write("A.ARJ", std::string(3000, 'a'));
    // Only a file whose times would show a later change is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    KeptArjImage kept;
    const std::optional<ArjImage> first = ArjImageFor(scratch / "A.ARJ", nullptr, &kept);
    ASSERT_TRUE(first) << c.what;
    KeepArjImage(kept, *first);
    c.change(scratch);
    const std::optional<ArjImage> second = ArjImageFor(scratch / "A.ARJ", nullptr, &kept);
    ASSERT_TRUE(second) << c.what;
    EXPECT_EQ(second->bytes == first->bytes, c.kept) << c.what;
    EXPECT_EQ(*second->bytes, *scratch.Read("A.ARJ")) << c.what;
  }
}

TEST(ArjImage, NothingKeptOrReadAtOnceWithoutSpeedups) {
  testing::Scratch scratch;
  scratch.Write("A.ARJ", "bytes");
  EXPECT_FALSE(ArjImageFor(scratch / "A.ARJ", nullptr, nullptr));
  // Not a regular file, or missing: read as the walk goes, which says why.
  KeptArjImage kept;
  EXPECT_FALSE(ArjImageFor(scratch.path(), nullptr, &kept));
  EXPECT_FALSE(ArjImageFor(scratch / "MISSING.ARJ", nullptr, &kept));
}

}  // namespace
}  // namespace quillar
