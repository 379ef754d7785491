// The real platform, working in this process's scratch directory, for the targets that read
// files through its channels. Standard output (the console) goes to the null device.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/host/host_platform.h"

namespace quillar::fuzz {

inline HostPlatform& ScratchPlatform() {
  static std::unique_ptr<HostPlatform> platform = [] {
    SilenceStandardOutput();
    FUZZ_CHECK(::chdir(ScratchDirectory().c_str()) == 0);
    return std::make_unique<HostPlatform>(std::vector<std::string>{"quillar"}, ConsoleSettings{});
  }();
  return *platform;
}

}  // namespace quillar::fuzz
