#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "run/run_state.h"
#include "support/fake_platform.h"

namespace quillar {

/// The duplicate steps' fixture: a fake platform, DUPCHECK "Y" and README.ZIP as the entry.
inline constexpr std::string_view kBlockReadme = "{15/4} Duplicate Removed {15/0} README.ZIP\n\n";

class DuplicateIndexTest : public ::testing::Test {
 protected:
  DuplicateIndexTest() : state(fake) {
    state.config.DUPCHECK = "Y";
    Enter("README.ZIP");
  }
  /// A new listing line naming the archive ZIPS\<name>, made anew.
  void Enter(const std::string& name) {
    state.record_written = false;
    state.record_identity.reset();
    state.intent_sequence = 0;
    state.entry.Name = name;
    state.entry.FullPath = "C:\\ZIPS\\" + name;
    fake.SetFile(state.entry.FullPath, "archive");
  }
  void Index(std::string_view bytes) { fake.SetFile("FILE.IDX", bytes); }
  std::string IndexBytes() const { return fake.File("FILE.IDX").value_or("<none>"); }

  FakePlatform fake;
  RunState state;
};

}  // namespace quillar
