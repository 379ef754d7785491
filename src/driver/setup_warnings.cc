#include "driver/setup_warnings.h"

#include <exception>
#include <string>
#include <string_view>

#include "run/archive_formats.h"

namespace quillar {

namespace {

void Warn(RunState& state, const std::string& line) { state.platform.Notice("warning: " + line); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A Y/N line: only "Y" and "N" as they stand are understood; `otherwise` says what any
// other text does.
void CheckYesNo(RunState& state, const char* field, int line, const std::string& value,
                const char* otherwise) {
  if (value == "Y" || value == "N") return;
  Warn(state, std::string("QUIL.CFG line ") + std::to_string(line) + " (" + field + ") is " +
                  Quoted(value) + ", neither Y nor N (exactly, in capitals): " + otherwise);
}

// Digits with blanks around them at most: what MAXDIZ holds when it is meant as written.
bool IsPlainNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t last = text.find_last_not_of(' ');
  for (std::size_t i = first; i <= last; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A directory the settings move or copy archives into.
void CheckDirectory(RunState& state, const char* field, int line, const std::string& value) {
  Platform& p = state.platform;
  if (p.KindOf(value) == PathKind::kDirectory) return;
  std::string text = std::string("QUIL.CFG line ") + std::to_string(line) + " (" + field + ") " +
                     Quoted(value) + " is not a directory: archives stay where they are";
  if (std::optional<std::string> dos = p.DosFormOfHostDirectory(value)) {
    text += "; it is a host path, write it in DOS form: " + *dos;
  }
  Warn(state, text);
}

// The directory DIR lists: the argument without its trailing blanks; a pattern in it is for
// DIR to match, so only a plain path is looked up.
void CheckScanDirectory(RunState& state) {
  std::string path = state.ScanPath;
  while (!path.empty() && path.back() == ' ') path.pop_back();
  if (path.empty() || path.find_first_of("*? ") != std::string::npos) return;
  if (state.platform.KindOf(path) == PathKind::kMissing) {
    Warn(state, "the directory to scan " + path + " does not exist");
  }
}

void WarnAboutEachSetting(RunState& state) {
  for (const std::string& problem : state.platform.DriveSettingProblems()) Warn(state, problem);

  const Config& c = state.config;
  CheckYesNo(state, "TESTARC", 1, c.TESTARC, "no archive is tested");
  CheckYesNo(state, "NODESC", 2, c.NODESC,
             "an archive without description is neither moved nor listed");
  CheckYesNo(state, "DUPCHECK", 5, c.DUPCHECK,
             "every archive is passed over: none is tested, described or listed");
  CheckYesNo(state, "COPYMODE", 8, c.COPYMODE, "archives are moved as configured, not copied");
  if (!IsPlainNumber(c.MAXDIZ)) {
    Warn(state, "QUIL.CFG line 7 (MAXDIZ) is " + Quoted(c.MAXDIZ) +
                    ", not a plain number: it is read as " +
                    std::to_string(state.DescriptionLines.size() - 1) +
                    " description lines at most");
  }

  std::string unknown;
  for (const std::string& format : state.formats) {
    if (!KnownFormat(format)) unknown += (unknown.empty() ? "" : ", ") + format;
  }
  if (!unknown.empty()) {
    Warn(state,
         "QUILLAR_FORMATS names " + unknown +
             ", not an archive format this program reads: those archives are handled as before");
  }

  // Only the directories the settings send archives to.
  const bool handled = c.DUPCHECK == "Y" || c.DUPCHECK == "N";
  const bool copying = c.COPYMODE == "Y";
  if (handled && !copying && c.TESTARC == "Y") CheckDirectory(state, "BADDIR", 3, c.BADDIR);
  if (handled && !copying && c.NODESC == "Y") CheckDirectory(state, "NODESCDIR", 4, c.NODESCDIR);
  if (copying) CheckDirectory(state, "COPYDIR", 9, c.COPYDIR);

  CheckScanDirectory(state);
}

}  // namespace

void WarnAboutSetup(RunState& state) {
  try {
    WarnAboutEachSetting(state);
  } catch (const std::exception&) {
    // A look-up that fails here is the run's to meet; a warning never changes the run.
  }
}

void HintAfterConfigFailure(RunState& state) {
  const Config& c = state.config;
  for (const std::string* field : {&c.TESTARC, &c.NODESC, &c.BADDIR, &c.NODESCDIR, &c.DUPCHECK,
                                   &c.DIRSWITCH, &c.MAXDIZ, &c.COPYMODE, &c.COPYDIR}) {
    if (field->find('\n') != std::string::npos) {
      state.platform.Notice(
          "QUIL.CFG has line feeds alone for line ends; it needs CR LF, as every DOS text "
          "file: convert it with sed -i 's/$/\\r/' QUIL.CFG (or unix2dos QUIL.CFG)");
      return;
    }
  }
}

}  // namespace quillar
