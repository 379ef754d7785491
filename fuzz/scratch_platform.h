// The real platform, working in this process's scratch directory, for the targets that read
// files through its channels. Standard output (the console) goes to the null device.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/host/host_platform.h"
#include "platform/interfaces/settings.h"

extern char** environ;

namespace quillar::fuzz {

inline HostPlatform& ScratchPlatform() {
  static std::unique_ptr<HostPlatform> platform = [] {
    SilenceStandardOutput();
    // The platform takes the current directory once, when it is made; the fuzzer's own
    // paths stay relative to the directory it was started in.
    const std::filesystem::path started = std::filesystem::current_path();
    FUZZ_CHECK(::chdir(ScratchDirectory().c_str()) == 0);
    auto made = std::make_unique<HostPlatform>(std::vector<std::string>{"quillar"},
                                               ReadSettings(environ), ConsoleSettings{});
    FUZZ_CHECK(::chdir(started.c_str()) == 0);
    return made;
  }();
  return *platform;
}

}  // namespace quillar::fuzz
