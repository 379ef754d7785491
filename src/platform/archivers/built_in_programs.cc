/*
 * Lists the archiver commands built into the program, each with its name, a one-line description
 * and the function that runs it.
 */
#include <array>

#include "platform/archivers/archivers.h"
#include "platform/interfaces/command_context.h"

namespace quillar {
namespace {

constexpr std::array kPrograms = {
    ProgramEntry{"PKUNZIP", "Tests or extracts ZIP archives (built in)", &RunPkunzip},
    ProgramEntry{"ARJ", "Tests or extracts ARJ archives (built in)", &RunArj},
    ProgramEntry{"LHA", "Tests or extracts LZH archives (built in)", &RunLha},
    ProgramEntry{"ARC", "Tests or extracts ARC archives (through unar)", &RunArc},
    ProgramEntry{"PAK", "Tests or extracts PAK archives (through unar)", &RunPak},
    ProgramEntry{"ZOO", "Tests or extracts ZOO archives (through unar)", &RunZoo},
    ProgramEntry{"UNRAR", "Tests or extracts RAR archives (through unar)", &RunUnrar},
};

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run without a copy.
std::span<const ProgramEntry> BuiltInPrograms() { return kPrograms; }

}  // namespace quillar
