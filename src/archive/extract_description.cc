#include "archive/extract_description.h"

#include <string>

#include "run/archive_formats.h"

namespace quillar {

std::string ZipExtractionLine(const RunState& state) {
  return "PKUNZIP " + state.entry.FullPath + " " + std::string(kDescriptionFile) + " > nul < " +
         std::string(kAnswerFile);
}

void CheckAnswerFile(RunState& state) {
  if (state.entry.Extension != "ZIP" || state.Found != 0 || state.record_written) return;
  // Asked only here, for an archive without description: a run where every ZIP has one
  // never looks.
  if (state.platform.KindOf(kAnswerFile) == PathKind::kOther) return;
  ReportProblem(state, ZipExtractionLine(state) + ": could not run, there is no " +
                           std::string(kAnswerFile) + " in the current directory; " +
                           state.entry.Name + " is taken as an archive without description");
}

Step ExtractDescription(RunState& state) {
  Platform& p = state.platform;
  const std::string& path = state.entry.FullPath;
  if (state.entry.Extension == "ZIP") {
    p.SetColours(kWhite, kBlack);
    p.ConsoleWrite("Extracting FILE_ID.DIZ... ");
    // QUIL.DAT answers whatever the extractor asks.
    p.RunCommand(ZipExtractionLine(state));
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
