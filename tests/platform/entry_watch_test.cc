// The watch of FILE.IDX that stands in for a look at the file before each lookup of the
// run's copy: every change a look would see is reported, whichever way it was made.
#include "platform/host/entry_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/host_platform.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/console.h"
#include "run/index_cache.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;

class EntryWatchTest : public ::testing::Test {
 protected:
  EntryWatchTest() : old_cwd_(fs::current_path()) {
    std::string templ = (fs::temp_directory_path() / "entry-watch-XXXXXX").string();
    EXPECT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    fs::create_directories(root_ / "run");
    fs::create_directories(root_ / "elsewhere");
    fs::current_path(root_ / "run");
  }
  ~EntryWatchTest() override {
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }
  void Write(const fs::path& path, const std::string& bytes, bool append = false) {
    std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << bytes;
  }
  // A watch of FILE.IDX in the run's directory, asked once: the next answer covers what
  // happens from now on.
  std::unique_ptr<ChangeWatch> Watch() {
    std::unique_ptr<ChangeWatch> watch = EntryWatch::For(root_ / "run", "FILE.IDX");
    if (watch) {
      EXPECT_FALSE(watch->Unchanged()) << "the first answer knows nothing yet";
    }
    return watch;
  }

  fs::path old_cwd_;
  fs::path root_;
};

TEST_F(EntryWatchTest, EveryChangeOfTheFileIsSeenAndNothingElseCounts) {
  const fs::path run = root_ / "run";
  const fs::path index = run / "FILE.IDX";
  struct Case {
    const char* what;
    std::function<void()> change;
    bool unchanged;
  };
  const Case cases[] = {
      {"nothing", [] {}, true},
      {"an appended line", [&] { Write(index, "B.ZIP\r\n", true); }, false},
      {"rewritten with the same bytes", [&] { Write(index, "A.ZIP\r\n"); }, false},
      {"cut short", [&] { fs::resize_file(index, 2); }, false},
      {"its time set",
       [&] {
         fs::last_write_time(index, fs::file_time_type::clock::now() - std::chrono::hours(1));
       },
       false},
      {"replaced by a rename",
       [&] {
         Write(run / "NEW.TMP", "C.ZIP\r\n");
         fs::rename(run / "NEW.TMP", index);
       },
       false},
      {"deleted", [&] { fs::remove(index); }, false},
      {"a lower-case twin made", [&] { Write(run / "file.idx", "D.ZIP\r\n"); }, false},
      // A new link changes the file's link count only, which no lookup reads; the kernel
      // tells it all the same.
      {"a link made elsewhere", [&] { fs::create_hard_link(index, root_ / "elsewhere" / "LINK"); },
       false},
      {"another file of the directory", [&] { Write(run / "FILE.LST", "record\r\n", true); }, true},
      {"a file of another directory", [&] { Write(root_ / "elsewhere" / "FILE.IDX", "x"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(run);
    fs::remove_all(root_ / "elsewhere");
    fs::create_directories(run);
    fs::create_directories(root_ / "elsewhere");
    Write(index, "A.ZIP\r\n");
    std::unique_ptr<ChangeWatch> watch = Watch();
    if (!watch) GTEST_SKIP() << "no inotify for this file system";
    c.change();
    EXPECT_EQ(watch->Unchanged(), c.unchanged);
    EXPECT_TRUE(watch->Unchanged()) << "each change is told once";
  }
}

TEST_F(EntryWatchTest, AChangeThroughAnotherLinkIsSeen) {
  const fs::path index = root_ / "run" / "FILE.IDX";
  Write(index, "A.ZIP\r\n");
  fs::create_hard_link(index, root_ / "elsewhere" / "LINK");
  std::unique_ptr<ChangeWatch> watch = Watch();
  if (!watch) GTEST_SKIP() << "no inotify for this file system";
  Write(root_ / "elsewhere" / "LINK", "B.ZIP\r\n", true);
  EXPECT_FALSE(watch->Unchanged());
}

TEST_F(EntryWatchTest, AWatchWhoseDirectoryWentNeverAnswersUnchangedAgain) {
  std::unique_ptr<ChangeWatch> watch = Watch();
  if (!watch) GTEST_SKIP() << "no inotify for this file system";
  fs::current_path(root_);
  fs::rename(root_ / "run", root_ / "moved");
  fs::create_directories(root_ / "run");
  EXPECT_FALSE(watch->Unchanged());
  EXPECT_FALSE(watch->Unchanged());
}

// The run's copy with the watch in place of its look before each lookup: a change made
// by another program between two lookups is read, as without the watch.
TEST_F(EntryWatchTest, TheCopyOfTheIndexSeesAnOutsideChangeBetweenLookups) {
  Write(root_ / "run" / "FILE.IDX", "A.ZIP\r\n");
  Speedups speedups;
  HostPlatform platform({}, Settings{}, ConsoleSettings{}, speedups);
  DuplicateIndexCache cache;
  std::unique_ptr<ChangeWatch> watch = EntryWatch::For(root_ / "run", "FILE.IDX");
  if (!watch) GTEST_SKIP() << "no inotify for this file system";
  cache.WatchChanges(std::move(watch));
  EXPECT_EQ(cache.Lookup(platform, "A.ZIP"), 1);
  EXPECT_EQ(cache.Lookup(platform, "B.ZIP"), 0);
  EXPECT_EQ(cache.loads(), 1);
  // Same size and, on a coarse clock, the same time: only the watch or the inode tells.
  Write(root_ / "run" / "NEW.TMP", "B.ZIP\r\n");
  fs::rename(root_ / "run" / "NEW.TMP", root_ / "run" / "FILE.IDX");
  EXPECT_EQ(cache.Lookup(platform, "B.ZIP"), 1);
  EXPECT_EQ(cache.Lookup(platform, "A.ZIP"), 0);
  EXPECT_EQ(cache.loads(), 2);
  Write(root_ / "run" / "FILE.IDX", "A.ZIP\r\n", true);
  EXPECT_EQ(cache.Lookup(platform, "A.ZIP"), 1);
  EXPECT_EQ(cache.loads(), 3);
}

}  // namespace
}  // namespace quillar
