// quilcmd: the interpreter as a program of its own. "quilcmd /C line" runs one line and exits
// with ERRORLEVEL; without /C it reads lines from standard input until EXIT or its end.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/archivers/archive_caches.h"
#include "platform/dos/dos_fs.h"
#include "platform/interfaces/settings.h"
#include "platform/interfaces/speedups.h"
#include "platform/shell/command_line.h"
#include "platform/shell/command_table.h"
#include "platform/shell/file_streams.h"
#include "platform/shell/shell.h"

extern char** environ;

#ifndef QUILLAR_VERSION
#define QUILLAR_VERSION "unknown"
#endif

namespace {

// The usage and every built-in command with its one line of help, from the command table.
void ShowHelp() {
  std::cout << "Usage: quilcmd [/C line]\n"
               "  /C line  runs the line and ends with its ERRORLEVEL\n"
               "  without /C, lines are read from standard input until EXIT\n"
               "\nBuilt-in commands:\n";
  for (const quillar::CommandEntry& entry : quillar::CommandTable()) {
    std::string name(entry.name);
    name.resize(10, ' ');
    std::cout << "  " << name << entry.help << "\n";
  }
  std::cout << "Any other word runs a batch file or a program found on PATH.\n"
               "DIR /H shows each entry's host name beside its DOS name.\n"
               "The manual: man quilcmd\n";
}

std::filesystem::path StartDirectory() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? std::filesystem::path("/") : cwd;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillar;
  const Settings settings = ReadSettings(environ);
  // The shortcuts of one command line: its views of directories, and what its archivers keep
  // from one command to the next (a test batch tests an archive and then extracts from it).
  const Speedups speedups = SpeedupsFor(settings);
  DosFileSystem fs(settings.drives, speedups.enabled);
  ArchiveCaches archive_caches;
  DescriptorOutputSink out(STDOUT_FILENO);
  DescriptorOutputSink err(STDERR_FILENO);
  Shell shell(fs, StartDirectory(), out, err, settings,
              speedups.enabled ? &archive_caches : nullptr);

  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "--version")) {
    if (std::string(argv[1]) == "--help") {
      ShowHelp();
    } else {
      std::cout << "quilcmd " << QUILLAR_VERSION << "\n";
    }
    return 0;
  }

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (EqualsIgnoreCase(arg, "/C") || EqualsIgnoreCase(arg, "/K")) {
      std::string line;
      for (int j = i + 1; j < argc; ++j) {
        if (!line.empty()) line += ' ';
        line += argv[j];
      }
      int status = shell.RunLine(line);
      if (!EqualsIgnoreCase(arg, "/K") || shell.exited()) return status & 0xFF;
      break;
    }
    if (EqualsIgnoreCase(arg, "/?")) {
      ShowHelp();
      return 0;
    }
    // "/C" glued to the line ("/CDIR") as COMMAND.COM takes it.
    if (arg.size() > 2 && EqualsIgnoreCase(arg.substr(0, 2), "/C")) {
      std::string line = arg.substr(2);
      for (int j = i + 1; j < argc; ++j) line += ' ' + std::string(argv[j]);
      return shell.RunLine(line) & 0xFF;
    }
  }

  bool terminal = ::isatty(STDIN_FILENO) != 0;
  std::string line;
  for (;;) {
    // As at a DOS prompt, ECHO OFF hides the prompt.
    if (terminal && shell.echo_on()) out.Write("\r\n" + shell.Prompt());
    if (!std::getline(std::cin, line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    shell.RunLine(line);
    if (shell.exited()) break;
  }
  if (terminal) out.Write("\r\n");
  return shell.error_level() & 0xFF;
}
