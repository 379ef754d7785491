/*
 * Holds the list of built-in commands and finds the entry for a typed word. The built-in programs
 * are put behind the fixed list on first use, and both the listing and the lookup work on that one
 * combined vector. FindCommand scans it in order and the first match wins. An entry of the fixed
 * list has either a handler to call or a ShellControl value that tells the interpreter what to do
 * itself.
 */
#include "platform/shell/command_table.h"

#include <array>
#include <vector>

#include "platform/shell/command_line.h"

namespace quillar {
namespace {

// Names must be in capitals and not empty, because FindCommand compares their first letter with a
// capital one. An entry with a null handler needs a control other than kNone, or nothing would say
// how to run it. The array's size is deduced, so a new entry needs no count changed.
constexpr std::array kCommands = {
    CommandEntry{"CALL", "Runs a batch file and comes back", nullptr, ShellControl::kCall},
    CommandEntry{"CD", "Shows or changes the current directory", &RunCd},
    CommandEntry{"CHDIR", "Shows or changes the current directory", &RunCd},
    CommandEntry{"COPY", "Copies files; never overwrites one", &RunCopy},
    CommandEntry{"DEL", "Deletes normal files", &RunDel},
    CommandEntry{"ERASE", "Deletes normal files", &RunDel},
    CommandEntry{"DIR", "Lists a directory", &RunDir},
    CommandEntry{"ECHO", "Shows a message, or turns echoing on or off", nullptr,
                 ShellControl::kEcho},
    CommandEntry{"EXIT", "Leaves the interpreter", nullptr, ShellControl::kExit},
    CommandEntry{"FOR", "Runs a command for each file of a set", nullptr, ShellControl::kFor},
    CommandEntry{"GOTO", "Goes on at a label of the batch file", nullptr, ShellControl::kGoto},
    CommandEntry{"HELP", "Lists the built-in commands", nullptr, ShellControl::kHelp},
    CommandEntry{"IF", "Runs a command when a condition holds", nullptr, ShellControl::kIf},
    CommandEntry{"MD", "Makes a directory", &RunMd},
    CommandEntry{"MKDIR", "Makes a directory", &RunMd},
    CommandEntry{"MOVE", "Moves files into a directory; never overwrites one", &RunMove},
    CommandEntry{"PAUSE", "Shows a prompt (never waits)", nullptr, ShellControl::kPause},
    CommandEntry{"REM", "A remark", nullptr, ShellControl::kRem},
    CommandEntry{"REN", "Renames files; never over an existing one", &RunRen},
    CommandEntry{"RENAME", "Renames files; never over an existing one", &RunRen},
    CommandEntry{"RD", "Removes an empty directory", &RunRd},
    CommandEntry{"RMDIR", "Removes an empty directory", &RunRd},
    CommandEntry{"SET", "Shows or sets environment variables", nullptr, ShellControl::kSet},
    CommandEntry{"SHIFT", "Shifts the batch file's arguments", nullptr, ShellControl::kShift},
    CommandEntry{"TYPE", "Shows a text file", &RunType},
    CommandEntry{"VER", "Shows the interpreter's version", &RunVer},
};

// The interpreter's own commands, then the programs built into it.
const std::vector<CommandEntry>& AllCommands() {
  // Built once, on the first call; other threads calling meanwhile wait for it. The vector is
  // const afterwards, so the pointers and spans handed out stay valid as long as it lives.
  static const std::vector<CommandEntry> all = [] {
    std::vector<CommandEntry> entries(kCommands.begin(), kCommands.end());
    for (const ProgramEntry& program : BuiltInPrograms()) {
      // The entry holds its name and help as views, so the text behind them must outlive the
      // table.
      entries.push_back(CommandEntry{program.name, program.help, program.handler,
                                     ShellControl::kNone, /*program=*/true});
    }
    return entries;
  }();
  return all;
}

}  // namespace

std::span<const CommandEntry> CommandTable() { return AllCommands(); }

const CommandEntry* FindCommand(std::string_view word) {
  // front() below is undefined on an empty view.
  if (word.empty()) return nullptr;
  // Every name is in capitals: its first letter rules out most entries at once.
  const char first = ToUpperAscii(word.front());
  for (const CommandEntry& entry : AllCommands()) {
    if (entry.name.front() != first) continue;
    if (EqualsIgnoreCase(word, entry.name)) return &entry;
    // The archivers were programs on DOS, so their file names name them as well.
    if (entry.program && word.size() == entry.name.size() + 4 &&
        EqualsIgnoreCase(word.substr(0, entry.name.size()), entry.name)) {
      // The word is exactly four characters longer than the name, so this is the whole extension:
      // "arj.exe" has 7 characters, "ARJ" 3, which leaves ".exe". Commands that are not programs
      // don't get here, so "COPY.EXE" finds nothing.
      const std::string_view extension = word.substr(entry.name.size());
      if (EqualsIgnoreCase(extension, ".EXE") || EqualsIgnoreCase(extension, ".COM")) {
        return &entry;
      }
    }
  }
  return nullptr;
}

// Has the signature that SplitCommandWordView takes as `is_builtin`. With it "CD.." fails as a
// whole word and is then cut to "CD", while a program's name with ".EXE" stays whole.
bool IsBuiltinCommand(std::string_view word) { return FindCommand(word) != nullptr; }

}  // namespace quillar
