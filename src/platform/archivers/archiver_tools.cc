#include "platform/archivers/archiver_tools.h"

#include <map>
#include <string>
#include <utility>

#include "platform/host_process.h"

namespace quillar {
ArchiverTools FindArchiverTools(const Settings& settings) {
  // Every archiver command of a run asks; the search along PATH is made once per PATH value.
  using Found =
      std::pair<std::optional<std::filesystem::path>, std::optional<std::filesystem::path>>;
  static std::map<std::string, Found> found_for_path;
  auto [entry, added] = found_for_path.try_emplace(settings.search_path);
  if (added) {
    entry->second = {FindOnPath("unzip", false, settings.search_path),
                     FindOnPath("arj", false, settings.search_path)};
  }
  ArchiverTools tools;
  tools.unzip = entry->second.first;
  tools.arj = entry->second.second;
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
