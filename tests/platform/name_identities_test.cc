// The identities of many files at once, the directory they share resolved once, and of a
// bare name looked at first where a lookup looks first: the same answers as asking for each
// file alone by walking its path.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/host/host_platform.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/console.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;

class IdentifyTest : public ::testing::Test {
 protected:
  IdentifyTest() : old_cwd_(fs::current_path()) {
    std::string templ = (fs::temp_directory_path() / "identify-all-XXXXXX").string();
    EXPECT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    fs::create_directories(root_ / "run");
    fs::current_path(root_ / "run");
  }
  ~IdentifyTest() override {
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  static Speedups With(bool shortcuts) {
    Speedups speedups;
    speedups.enabled = shortcuts;
    return speedups;
  }
  // What a walk of each path gives, with every shortcut off.
  std::vector<std::optional<FileIdentity>> Walked(const std::vector<std::string>& names) {
    HostPlatform plain({}, Settings{}, ConsoleSettings{}, With(false));
    std::vector<std::optional<FileIdentity>> identities;
    for (const std::string& name : names) identities.push_back(plain.Identify(name));
    return identities;
  }

  fs::path old_cwd_;
  fs::path root_;
};

TEST_F(IdentifyTest, AllAtOnceAgreesWithWalkingEachPath) {
  for (const char* name : {"zips/B1.ZIP", "zips/b2.zip", "zips/Mixed Name.zip", "zips/TWIN.ZIP",
                           "zips/twin.zip", "zips/README", "OTHER/X.ZIP", "run/FILE.IDX"}) {
    Write(name, name);
  }
  fs::create_directories(root_ / "zips/SUB.ZIP");
  fs::create_symlink(root_ / "zips/B1.ZIP", root_ / "zips/LINK.ZIP");
  fs::create_symlink(root_ / "zips/NOWHERE", root_ / "zips/DANGLING.ZIP");
  const std::string mixed = "..\\ZIPS\\" + DosNameFor("Mixed Name.zip");
  const std::vector<std::string> names = {"..\\ZIPS\\B1.ZIP",
                                          "..\\zips\\B2.ZIP",
                                          mixed,
                                          "..\\ZIPS\\GONE.ZIP",
                                          "..\\ZIPS\\LINK.ZIP",
                                          "..\\ZIPS\\DANGLING.ZIP",
                                          "..\\ZIPS\\TWIN.ZIP",
                                          "..\\ZIPS\\README.   ",
                                          "..\\ZIPS\\SUB.ZIP",
                                          "..\\OTHER\\X.ZIP",
                                          "..\\ZIPS\\B2.ZIP",
                                          "FILE.IDX",
                                          "..\\NOWHERE\\B1.ZIP",
                                          "..\\ZIPS\\"};
  const std::vector<std::optional<FileIdentity>> walked = Walked(names);
  for (const bool shortcuts : {true, false}) {
    HostPlatform platform({}, Settings{}, ConsoleSettings{}, With(shortcuts));
    EXPECT_EQ(platform.identities().IdentifyAll(names), walked) << "shortcuts " << shortcuts;
  }
  int found = 0;
  for (const auto& identity : walked) found += identity.has_value();
  // All but the missing file, the dangling link and the missing directory; the last names a
  // directory.
  EXPECT_EQ(found, 11);
  // Twins: the one in capitals is the one found.
  struct stat st {};
  ASSERT_EQ(stat((root_ / "zips/TWIN.ZIP").c_str(), &st), 0);
  EXPECT_EQ(walked[6]->inode, st.st_ino);
}

// FILE.IDX is identified before every lookup of the duplicate check: whatever happens to it
// between two lookups, the answer is the one a walk gives at that moment.
TEST_F(IdentifyTest, BareNameSeesEveryChangeAsAWalkDoes) {
  HostPlatform platform({}, Settings{}, ConsoleSettings{});
  const fs::path run = root_ / "run";
  struct Change {
    const char* what;
    std::function<void()> make;
    bool found;
  };
  const std::vector<Change> changes = {
      {"missing", [] {}, false},
      {"created", [&] { Write("run/FILE.IDX", "A.ZIP\r\n"); }, true},
      {"appended", [&] { std::ofstream(run / "FILE.IDX", std::ios::app) << "B.ZIP\r\n"; }, true},
      {"truncated", [&] { fs::resize_file(run / "FILE.IDX", 0); }, true},
      {"replaced",
       [&] {
         Write("run/NEW", "C.ZIP\r\n");
         fs::rename(run / "NEW", run / "FILE.IDX");
       },
       true},
      {"removed", [&] { fs::remove(run / "FILE.IDX"); }, false},
      {"in small letters", [&] { Write("run/file.idx", "D.ZIP\r\n"); }, true},
      {"capitals beside it", [&] { Write("run/FILE.IDX", "E.ZIP\r\n"); }, true},
      {"capitals gone", [&] { fs::remove(run / "FILE.IDX"); }, true},
      {"mixed case only",
       [&] {
         fs::remove(run / "file.idx");
         Write("run/File.Idx", "F.ZIP\r\n");
       },
       true},
      {"a link to a file",
       [&] {
         fs::remove(run / "File.Idx");
         Write("OTHER.IDX", "G.ZIP\r\n");
         fs::create_symlink(root_ / "OTHER.IDX", run / "FILE.IDX");
       },
       true},
      {"a link to nothing", [&] { fs::remove(root_ / "OTHER.IDX"); }, false},
  };
  for (const Change& change : changes) {
    change.make();
    const std::optional<FileIdentity> walked = Walked({"FILE.IDX"})[0];
    EXPECT_EQ(walked.has_value(), change.found) << change.what;
    EXPECT_EQ(platform.Identify("FILE.IDX"), walked) << change.what;
    EXPECT_EQ(platform.Identify("FiLE.iDX"), walked) << change.what;
  }
}

}  // namespace
}  // namespace quillar

namespace quillar {
namespace {

// The archives of the scanned directory are identified one by one, each with its record:
// whatever happens to the file or to the directories on the way between two of them, the
// answer is the one a walk gives at that moment.
TEST_F(IdentifyTest, NameInADirectorySeesEveryChangeAsAWalkDoes) {
  // One platform for each spelling, each asked again after every change.
  const std::vector<std::string> names = {"..\\ZIPS\\A.ZIP", "..\\zips\\a.zip",
                                          "..\\.\\ZIPS\\A.ZIP"};
  std::vector<std::unique_ptr<HostPlatform>> platforms;
  for (std::size_t i = 0; i < names.size(); ++i) {
    platforms.push_back(
        std::make_unique<HostPlatform>(std::vector<std::string>{}, Settings{}, ConsoleSettings{}));
  }
  const fs::path zips = root_ / "ZIPS";
  struct Change {
    const char* what;
    std::function<void()> make;
    bool found;
  };
  const std::vector<Change> changes = {
      {"directory in small letters", [&] { Write("zips/A.ZIP", "a"); }, true},
      {"directory in capitals beside it", [&] { Write("ZIPS/A.ZIP", "AA"); }, true},
      {"directory in capitals without it", [&] { fs::remove(zips / "A.ZIP"); }, false},
      {"directory in capitals gone", [&] { fs::remove_all(zips); }, true},
      {"directory in capitals alone",
       [&] {
         fs::remove_all(root_ / "zips");
         Write("ZIPS/A.ZIP", "A");
       },
       true},
      {"replaced",
       [&] {
         Write("ZIPS/NEW", "AAA");
         fs::rename(zips / "NEW", zips / "A.ZIP");
       },
       true},
      {"in small letters",
       [&] {
         fs::remove(zips / "A.ZIP");
         Write("ZIPS/a.zip", "b");
       },
       true},
      {"capitals beside it", [&] { Write("ZIPS/A.ZIP", "BB"); }, true},
      {"removed",
       [&] {
         fs::remove(zips / "A.ZIP");
         fs::remove(zips / "a.zip");
       },
       false},
      {"directory a link",
       [&] {
         fs::remove_all(zips);
         Write("ELSEWHERE/A.ZIP", "c");
         fs::create_symlink(root_ / "ELSEWHERE", zips);
       },
       true},
      {"directory a file",
       [&] {
         fs::remove(zips);
         Write("ZIPS", "not a directory");
       },
       false},
  };

  for (const Change& change : changes) {
    change.make();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::optional<FileIdentity> walked = Walked({names[i]})[0];
      EXPECT_EQ(walked.has_value(), change.found) << change.what << ": " << names[i];
      EXPECT_EQ(platforms[i]->Identify(names[i]), walked) << change.what << ": " << names[i];
    }
  }
}

}  // namespace
}  // namespace quillar
