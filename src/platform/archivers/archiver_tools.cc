#include "platform/archivers/archiver_tools.h"

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "platform/host_process.h"

namespace quillar {
namespace {

std::uint64_t MemberLimitFromEnvironment() {
  constexpr std::uint64_t kDefault = 1 << 20;
  const char* text = std::getenv("QUILLAR_DIZ_LIMIT");
  if (text == nullptr || *text == '\0') return kDefault;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (*end != '\0' || text[0] == '-') return kDefault;
  return value;
}

}  // namespace

ArchiverTools ArchiverToolsFromEnvironment(int timeout_seconds) {
  // Every archiver command of a run asks; the search along PATH is made once per PATH value.
  using Found =
      std::pair<std::optional<std::filesystem::path>, std::optional<std::filesystem::path>>;
  static std::map<std::string, Found> found_for_path;
  const char* path = std::getenv("PATH");
  auto [entry, added] = found_for_path.try_emplace(path ? path : "");
  if (added) entry->second = {FindOnPath("unzip", false), FindOnPath("arj", false)};
  ArchiverTools tools;
  tools.unzip = entry->second.first;
  tools.arj = entry->second.second;
  tools.timeout_seconds = timeout_seconds;
  tools.member_limit = MemberLimitFromEnvironment();
  return tools;
}

}  // namespace quillar
