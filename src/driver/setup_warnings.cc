#include "driver/setup_warnings.h"

#include <exception>
#include <string>
#include <string_view>

#include "run/archive_formats.h"

namespace quillar {

namespace {

void Warn(RunState& state, const std::string& line) {
  ++state.warnings_given;
  state.platform.Notice("warning: " + line);
}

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

// A directory the settings move or copy archives into; `refused` says what becomes of the
// archives when it is not one. A host path is named as such even when it exists: the
// interpreter reads "/srv/bbs/bad" as a switch.
void CheckDirectory(RunState& state, const char* field, int line, const std::string& value,
                    const char* refused) {
  Platform& p = state.platform;
  const std::string where =
      std::string("QUIL.CFG line ") + std::to_string(line) + " (" + field + ") " + Quoted(value);
  if (std::optional<std::string> dos = p.DosFormOfHostPath(value)) {
    Warn(state, where + " is a host path, which the interpreter reads as a switch: " + refused +
                    "; write it in DOS form: " + *dos);
    return;
  }
  if (p.KindOf(value) == PathKind::kDirectory) return;
  Warn(state,
       where + " is not a directory: " + refused + "; make the directory or name one that exists");
}

// Lines converted to CR LF twice end in CR CR LF, and the reader takes the second CR for an
// empty line of its own: every second line of the nine reads as empty.
void CheckDoubledLineEnds(RunState& state) {
  const Config& c = state.config;
  const bool every_second_empty =
      c.NODESC.empty() && c.NODESCDIR.empty() && c.DIRSWITCH.empty() && c.COPYMODE.empty();
  const bool others_written = !c.TESTARC.empty() || !c.BADDIR.empty() || !c.DUPCHECK.empty();
  if (!every_second_empty || !others_written) return;
  Warn(state,
       "QUIL.CFG lines 2, 4, 6 and 8 are \"\": its lines seem to end in CR CR LF (converted to "
       "CR LF twice), so each line is followed by an empty one and the settings are read from "
       "the wrong lines; convert it back with sed -i 's/\\r*$/\\r/' QUIL.CFG");
}

// Whether a DIR switch text ("ON", "ON /A") holds an attribute switch that shows hidden host
// files: /A alone, or one with H not negated.
bool ShowsHiddenFiles(std::string_view switches) {
  std::size_t at = 0;
  while (at < switches.size()) {
    std::size_t end = switches.find_first_of("/ ", at);
    if (end == std::string_view::npos) end = switches.size();
    std::string_view word = switches.substr(at, end - at);
    at = end + 1;
    if (word.empty() || (word.front() != 'A' && word.front() != 'a')) continue;
    word.remove_prefix(1);
    if (!word.empty() && word.front() == ':') word.remove_prefix(1);
    if (word.empty()) return true;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if ((word[i] == 'H' || word[i] == 'h') && (i == 0 || word[i - 1] != '-')) return true;
    }
  }
  return false;
}

// The listing shows what MOVE, COPY and DEL can take, unless DIRSWITCH asks for hidden files.
void CheckDirSwitch(RunState& state) {
  if (!ShowsHiddenFiles(state.config.DIRSWITCH)) return;
  Warn(state, "QUIL.CFG line 6 (DIRSWITCH) is " + Quoted(state.config.DIRSWITCH) +
                  ": it lists hidden host files too, which MOVE, COPY and DEL never take, so "
                  "such an archive is listed but never moved; leave the attribute switch out");
}

// QUIL.DAT is the ZIP extraction's standard input: without it the interpreter refuses the
// extraction, and every ZIP comes out without description.
void CheckAnswerFile(RunState& state) {
  if (state.platform.KindOf(kAnswerFile) == PathKind::kOther) return;
  Warn(state, std::string(kAnswerFile) + " is not in the current directory: no ZIP " +
                  "description can be extracted without it, every ZIP is taken as without " +
                  "description, each a failure; make it with printf 'Y\\r\\n' > " +
                  std::string(kAnswerFile));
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
  CheckDoubledLineEnds(state);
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
                    " description lines at most; write the number alone");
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
  const char* stay = "archives stay where they are, each a failure";
  if (handled && !copying && c.TESTARC == "Y") CheckDirectory(state, "BADDIR", 3, c.BADDIR, stay);
  if (handled && !copying && c.NODESC == "Y") {
    CheckDirectory(state, "NODESCDIR", 4, c.NODESCDIR, stay);
  }
  if (copying) {
    CheckDirectory(state, "COPYDIR", 9, c.COPYDIR, "no archive is copied, each a failure");
  }
  if (handled) CheckAnswerFile(state);
  if (handled) CheckDirSwitch(state);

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

void HintAfterConfigFailure(RunState& state, const std::string& what) {
  Platform& p = state.platform;
  const Config& c = state.config;
  const std::string* fields[] = {&c.TESTARC,   &c.NODESC, &c.BADDIR,   &c.NODESCDIR, &c.DUPCHECK,
                                 &c.DIRSWITCH, &c.MAXDIZ, &c.COPYMODE, &c.COPYDIR};
  for (const std::string* field : fields) {
    if (field->find('\n') != std::string::npos) {
      p.Notice(
          "QUIL.CFG has line feeds alone for line ends; it needs CR LF, as every DOS text "
          "file: convert it with sed -i 's/$/\\r/' QUIL.CFG (or unix2dos QUIL.CFG)");
      return;
    }
  }
  try {
    if (p.KindOf(kConfigFile) == PathKind::kMissing) {
      p.Notice("there is no QUIL.CFG in the current directory " + p.CurrentDirectoryName() +
               ": QUIL.CFG is read from the directory quillar is started in; start it there");
      return;
    }
  } catch (const std::exception&) {
    // The failure itself is named below.
  }
  static constexpr const char* kNames[] = {"TESTARC",   "NODESC",   "BADDIR",
                                           "NODESCDIR", "DUPCHECK", "DIRSWITCH",
                                           "MAXDIZ",    "COPYMODE", "COPYDIR"};
  const int read = state.config_lines_read;
  if (read < 9 && what.ends_with("end of file")) {
    p.Notice("QUIL.CFG ends after " + std::to_string(read) + (read == 1 ? " line" : " lines") +
             " of the nine it needs (a Ctrl-Z ends it too): line " + std::to_string(read + 1) +
             " (" + kNames[read] + ") is missing");
    return;
  }
  p.Notice("QUIL.CFG cannot be read: " + what);
}

}  // namespace quillar
