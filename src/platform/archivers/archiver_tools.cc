#include "platform/archivers/archiver_tools.h"

#include <cstdlib>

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
  ArchiverTools tools;
  tools.unzip = FindOnPath("unzip", false);
  tools.arj = FindOnPath("arj", false);
  tools.timeout_seconds = timeout_seconds;
  tools.member_limit = MemberLimitFromEnvironment();
  return tools;
}

}  // namespace quillar
