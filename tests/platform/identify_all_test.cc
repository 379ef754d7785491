// The identities of many files at once, the directory they share resolved once: the same
// answers as asking for each file alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/host/host_platform.h"
#include "platform/settings.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;

TEST(IdentifyAllTest, AgreesWithIdentifyingEachFile) {
  std::string templ = (fs::temp_directory_path() / "identify-all-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const fs::path root = templ;
  const fs::path old_cwd = fs::current_path();
  fs::create_directories(root / "run");
  fs::create_directories(root / "zips");
  fs::create_directories(root / "OTHER");
  for (const char* name :
       {"zips/B1.ZIP", "zips/b2.zip", "zips/Mixed Name.zip", "OTHER/X.ZIP", "run/FILE.IDX"}) {
    std::ofstream(root / name) << name;
  }
  fs::create_symlink(root / "zips/B1.ZIP", root / "zips/LINK.ZIP");
  fs::current_path(root / "run");
  {
    HostPlatform platform({}, Settings{}, ConsoleSettings{});
    const std::string mixed = "..\\ZIPS\\" + DosNameFor("Mixed Name.zip");
    const std::vector<std::string> names = {
        "..\\ZIPS\\B1.ZIP",   "..\\zips\\B2.ZIP",   mixed,
        "..\\ZIPS\\GONE.ZIP", "..\\ZIPS\\LINK.ZIP", "..\\OTHER\\X.ZIP",
        "..\\ZIPS\\B2.ZIP",   "FILE.IDX",           "..\\NOWHERE\\B1.ZIP",
        "..\\ZIPS\\"};
    std::vector<std::optional<FileIdentity>> one_by_one;
    for (const std::string& name : names) one_by_one.push_back(platform.Identify(name));
    EXPECT_EQ(platform.IdentifyAll(names), one_by_one);
    int found = 0;
    for (const auto& identity : one_by_one) found += identity.has_value();
    EXPECT_EQ(found, 8);  // all but the missing file and directory; the last is a directory
  }
  fs::current_path(old_cwd);
  fs::remove_all(root);
}

}  // namespace
}  // namespace quillar
