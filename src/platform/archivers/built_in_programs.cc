/*
 * Keeps the built-in archiver commands in one constant table and hands it out as a span over
 * static storage, which stays valid throughout.
 */
#include <array>

#include "platform/archivers/archivers.h"
#include "platform/command_context.h"

namespace quillar {
namespace {

constexpr std::array kPrograms = {
    ProgramEntry{"PKUNZIP", "Tests or extracts ZIP archives (built in)", &RunPkunzip},
    ProgramEntry{"ARJ", "Tests or extracts ARJ archives (built in)", &RunArj},
};

}  // namespace

std::span<const ProgramEntry> BuiltInPrograms() { return kPrograms; }

}  // namespace quillar
