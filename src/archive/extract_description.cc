#include "archive/extract_description.h"

#include <string>

#include "run/archive_formats.h"

namespace quillar {

Step ExtractDescription(RunState& state) {
  Platform& p = state.platform;
  const std::string& path = state.entry.FullPath;
  if (state.entry.Extension == "ZIP") {
    p.SetColours(kWhite, kBlack);
    p.ConsoleWrite("Extracting FILE_ID.DIZ... ");
    // QUIL.DAT answers whatever the extractor asks.
    p.RunCommand("PKUNZIP " + path + " " + std::string(kDescriptionFile) + " > nul < " +
                 std::string(kAnswerFile));
    p.SetColours(kYellow, kBlack);
    p.ConsoleWriteLine("[ok]");
  } else if (state.entry.Extension == "ARJ") {
    p.SetColours(kWhite, kBlack);
    p.ConsoleWrite("Extracting FILE_ID.DIZ... ");
    p.RunCommand("ARJ x " + path + " " + std::string(kDescriptionFile) + " > nul");
    // No line end after an ARJ extraction: the echo goes on beside "[ok]" when it fits.
    p.SetColours(kYellow, kBlack);
    p.ConsoleWrite("[ok]");
  } else if (const OtherFormat* format = EnabledFormat(state.formats, state.entry.Extension)) {
    // Described as a ZIP archive is, QUIL.DAT answering the overwrite question alike.
    p.SetColours(kWhite, kBlack);
    p.ConsoleWrite("Extracting FILE_ID.DIZ... ");
    p.RunCommand(std::string(format->extract) + path + " " + std::string(kDescriptionFile) +
                 " > nul < " + std::string(kAnswerFile));
    p.SetColours(kYellow, kBlack);
    p.ConsoleWriteLine("[ok]");
  }
  return Step::ReadDescription;
}

}  // namespace quillar
