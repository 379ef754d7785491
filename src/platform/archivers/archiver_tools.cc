#include "platform/archivers/archiver_tools.h"

#include <string>
#include <utility>

#include "platform/archivers/archive_caches.h"
#include "platform/process/host_process.h"

namespace quillar {

ArchiverTools FindArchiverTools(const Settings& settings, ArchiveCaches* caches) {
  ArchiverTools tools;
  if (caches != nullptr && caches->digests.wanted() && caches->hasher != nullptr) {
    tools.hasher = caches->hasher;
    tools.digests = &caches->digests;
  }
  // Without the run's shortcuts every archive is read as it is, every time.
  if (caches != nullptr && !caches->shortcuts) caches = nullptr;
  tools.caches = caches;
  tools.timeout_seconds = settings.command_timeout_seconds;
  tools.member_limit = settings.member_limit;
  if (caches == nullptr) {
    tools.unzip = FindOnPath("unzip", false, settings.search_path);
    tools.arj = FindOnPath("arj", false, settings.search_path);
    tools.lsar = FindOnPath("lsar", false, settings.search_path);
    tools.unar = FindOnPath("unar", false, settings.search_path);
    tools.nomarch = FindOnPath("nomarch", false, settings.search_path);
    tools.environment = std::make_shared<const std::vector<std::string>>(settings.environment);
    return tools;
  }
  // Every archiver command of a run asks; the search along PATH is made once per PATH value.
  auto [entry, added] = caches->found_on_path.try_emplace(settings.search_path);
  if (added) {
    const char* names[] = {"unzip", "arj", "lsar", "unar", "nomarch"};
    for (std::size_t i = 0; i < entry->second.size(); ++i) {
      entry->second[i] = FindOnPath(names[i], false, settings.search_path);
    }
  }
  tools.unzip = entry->second[0];
  tools.arj = entry->second[1];
  tools.lsar = entry->second[2];
  tools.unar = entry->second[3];
  tools.nomarch = entry->second[4];
  // Shared from one copy: every archiver command of a run asks, and only a host program
  // started by one needs it.
  if (!caches->environment || *caches->environment != settings.environment) {
    caches->environment = std::make_shared<const std::vector<std::string>>(settings.environment);
  }
  tools.environment = caches->environment;
  return tools;
}

}  // namespace quillar
