#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/host_options.h"
#include "platform/host/host_platform.h"
#include "platform/interruption.h"

int main(int argc, char** argv) {
  quillar::InstallStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> status = quillar::RunHostOption(args, std::cout)) return *status;
  quillar::HostPlatform platform(std::move(args), quillar::DetectConsoleSettings());
  quillar::Driver driver(platform);
  const int status = driver.Run();
  platform.Finish();
  return status;
}
