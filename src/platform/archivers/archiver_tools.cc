#include "platform/archivers/archiver_tools.h"

#include <array>
#include <map>
#include <string>
#include <utility>

#include "platform/host_process.h"

namespace quillar {
ArchiverTools FindArchiverTools(const Settings& settings) {
  // Every archiver command of a run asks; the search along PATH is made once per PATH value.
  using Found = std::array<std::optional<std::filesystem::path>, 5>;
  static std::map<std::string, Found> found_for_path;
  auto [entry, added] = found_for_path.try_emplace(settings.search_path);
  if (added) {
    const char* names[] = {"unzip", "arj", "lsar", "unar", "nomarch"};
    for (std::size_t i = 0; i < entry->second.size(); ++i) {
      entry->second[i] = FindOnPath(names[i], false, settings.search_path);
    }
  }
  ArchiverTools tools;
  tools.unzip = entry->second[0];
  tools.arj = entry->second[1];
  tools.lsar = entry->second[2];
  tools.unar = entry->second[3];
  tools.nomarch = entry->second[4];
  tools.timeout_seconds = settings.command_timeout_seconds;
  tools.member_limit = settings.member_limit;
  // Shared from one copy: every archiver command of a run asks, and only a host program
  // started by one needs it.
  static std::shared_ptr<const std::vector<std::string>> environment;
  if (!environment || *environment != settings.environment) {
    environment = std::make_shared<const std::vector<std::string>>(settings.environment);
  }
  tools.environment = environment;
  return tools;
}

}  // namespace quillar
