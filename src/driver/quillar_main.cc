#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/host_options.h"
#include "platform/host/host_platform.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/interruption.h"
#include "platform/process/process_end.h"

extern char** environ;

int main(int argc, char** argv) {
  quillar::InstallStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> status = quillar::RunHostOption(args, std::cout)) return *status;
  quillar::Settings settings = quillar::ReadSettings(environ);
  const quillar::Speedups speedups = quillar::SpeedupsFor(settings);
  const quillar::ConsoleSettings console = quillar::DetectConsoleSettings(settings);
  int status = 0;
  try {
    std::vector<std::string> formats = settings.formats;
    quillar::HostPlatform platform(std::move(args), std::move(settings), console, speedups);
    const quillar::HostServices host{&platform.disk_shortcuts(), &platform.archive_digests(),
                                     &platform.own_file_reading()};
    quillar::Driver driver(platform, speedups, std::move(formats), host);
    status = driver.Run();
    platform.Finish();
  }  // the platform's own end: its waits for the disk are over, its channels closed
  catch (const std::exception& failure) {
    // What the run could not even begin or end for (out of memory, say) is said, never a
    // verdict on an archive.
    std::cerr << "quillar: " << failure.what() << std::endl;
    status = 1;
  }
  quillar::EndProcess(status);
}
