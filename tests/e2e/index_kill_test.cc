// A run killed outright with DUPCHECK "Y": whatever FILE.IDX holds then, every name in it has
// its record in FILE.LST and its file's identity beside FILE.IDX (both reach the disk before
// the names, a group at a time).

#include <set>
#include <string>

#include "e2e/index_fixture.h"

namespace quillar::testing {
namespace {

TEST_F(IndexRunTest, AKilledRunLeavesNoNameWithoutItsRecord) {
  Zip("T.ZIP");
  for (int i = 0; i < 600; ++i) {
    Sh("cp '" + (scratch / "ZIPS/T.ZIP").string() + "' '" +
       (scratch / ("ZIPS/K" + std::to_string(1000 + i) + ".ZIP")).string() + "'");
  }
  Sh("rm '" + (scratch / "ZIPS/T.ZIP").string() + "'");
  scratch.Write("QUIL.CFG", config.Text());
  for (const char* delay : {"0.02", "0.05", "0.07", "0.1", "0.2"}) {
    Sh("cd '" + scratch.path().string() + "' && rm -rf FILE.LST FILE.IDX .quillar && " +
       "(timeout -s KILL " + delay + " '" QUILLAR_BINARY "' ZIPS > /dev/null 2>&1; true)");
    CheckListingExports(scratch.path());
    const std::string list = scratch.Read("FILE.LST").value_or("");
    const std::string index = scratch.Read("FILE.IDX").value_or("");
    const std::string identities = scratch.Read(".quillar/listed-archives").value_or("");
    std::set<std::string> listed;
    for (std::size_t at = 0; (at = list.find("K1", at)) != std::string::npos; at += 12) {
      if (at == 0 || list[at - 1] == '\n') listed.insert(list.substr(at, 9));
    }
    std::size_t names = 0;
    for (std::size_t at = 0; (at = index.find("K1", at)) != std::string::npos; at += 9) {
      ++names;
      EXPECT_EQ(listed.count(index.substr(at, 9)), 1u) << index.substr(at, 9) << " after " << delay;
      // Its file's identity was recorded before it, so a later run keeps that file.
      EXPECT_NE(identities.find(" " + index.substr(at, 9) + " sha256="), std::string::npos)
          << index.substr(at, 9) << " after " << delay;
    }
    EXPECT_LE(names, listed.size()) << delay;
  }
}

}  // namespace
}  // namespace quillar::testing
