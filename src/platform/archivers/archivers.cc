/*
 * Both commands leave their arguments unread, write one line to the context's err and return an
 * empty optional instead of a status.
 */
#include "platform/archivers/archivers.h"

namespace quillar {

// Placeholder until the archivers land.
std::optional<int> RunPkunzip(CommandContext& context, const std::vector<std::string>&) {
  context.err.Write("PKUNZIP is not available yet\n");
  return std::nullopt;
}

std::optional<int> RunArj(CommandContext& context, const std::vector<std::string>&) {
  context.err.Write("ARJ is not available yet\n");
  return std::nullopt;
}

}  // namespace quillar
