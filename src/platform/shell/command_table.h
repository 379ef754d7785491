#pragma once

#include <span>
#include <string_view>

#include "platform/interfaces/command_context.h"

namespace quillar {

/// Commands that work on the interpreter itself (its batch file, environment, echo state)
/// rather than on files; the interpreter runs these, the table only names them.
enum class ShellControl {
  kNone,
  kIf,
  kFor,
  kGoto,
  kShift,
  kCall,
  kEcho,
  kSet,
  kExit,
  kRem,
  kPause,
  kHelp
};

/// One built-in command. Aliases are entries of their own that share a handler.
struct CommandEntry {
  std::string_view name;
  std::string_view help;
  CommandHandler handler = nullptr;  ///< for file commands; null for interpreter commands
  ShellControl control = ShellControl::kNone;
  bool program = false;  ///< a built-in program: NAME.EXE and NAME.COM name it too
};

/// Every built-in command and then the built-in programs, in the order HELP lists them.
std::span<const CommandEntry> CommandTable();

/// The built-in command a command word names, without regard to case; "PKUNZIP.EXE" and
/// "ARJ.COM" name the archivers too. Null for any other word.
const CommandEntry* FindCommand(std::string_view word);

/// True when the word names a built-in command.
bool IsBuiltinCommand(std::string_view word);

// File and directory commands, one family per file.
std::optional<int> RunDir(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunCopy(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunMove(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunDel(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunRen(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunType(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunCd(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunMd(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunRd(CommandContext& context, const std::vector<std::string>& args);
std::optional<int> RunVer(CommandContext& context, const std::vector<std::string>& args);

}  // namespace quillar
