// CD, MD and RD. CD changes only the interpreter's own current directory.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/ascii.h"
#include "platform/shell/command_line.h"
#include "platform/shell/command_table.h"

namespace quillar {
namespace {

// The length is tested first, so both index reads stay in range. "C:" passes, while "C:\" has
// three characters and goes through Resolve like any other path.
bool IsDriveOnly(std::string_view text) {
  return text.size() == 2 && text[1] == ':' && IsAsciiLetter(text[0]);
}

}  // namespace

// Returning no status leaves ERRORLEVEL as it was, because the shell assigns it only from a set
// value. The context's directory changes in the last step alone, once the target is known to be a
// directory, so a failed CD keeps the old one.
std::optional<int> RunCd(CommandContext& context, const std::vector<std::string>& args) {
  if (args.empty()) {
    WriteLine(context.out, context.fs.ToDos(context.cwd));
    return std::nullopt;
  }
  if (args.size() > 1) {
    WriteLine(context.err, "Too many parameters - " + args[1]);
    return std::nullopt;
  }
  if (IsDriveOnly(args[0])) {
    // Only one current directory is kept; a drive's own is its root.
    char letter = ToUpperAscii(args[0])[0];
    std::optional<std::filesystem::path> root = context.fs.DriveRoot(letter);
    if (!root) {
      WriteLine(context.err, "Invalid drive");
      return std::nullopt;
    }
    WriteLine(context.out, context.fs.ToDos(*root));
    return std::nullopt;
  }
  std::optional<std::filesystem::path> target = context.fs.Resolve(args[0], context.cwd);
  if (!target || !std::filesystem::is_directory(*target)) {
    WriteLine(context.err, "Invalid directory");
    return std::nullopt;
  }
  context.cwd = *target;
  return std::nullopt;
}

std::optional<int> RunMd(CommandContext& context, const std::vector<std::string>& args) {
  if (args.empty()) {
    WriteLine(context.err, "Required parameter missing");
    return std::nullopt;
  }
  for (const std::string& name : args) {
    std::optional<DosFileSystem::Parent> parent = context.fs.ResolveParent(name, context.cwd);
    // Resolve finding anything, a file as well as a directory, means the name is taken. A refused
    // name is reported and the loop goes on with the next.
    if (!parent || parent->name.empty() || context.fs.Resolve(name, context.cwd)) {
      WriteLine(context.err, "Unable to create directory - " + name);
      continue;
    }
    std::filesystem::path host = context.fs.HostPathFor(parent->host_directory, parent->name);
    // The process's umask narrows this mode.
    if (::mkdir(host.c_str(), 0777) != 0)
      WriteLine(context.err, "Unable to create directory - " + name);
  }
  return std::nullopt;
}

std::optional<int> RunRd(CommandContext& context, const std::vector<std::string>& args) {
  if (args.empty()) {
    WriteLine(context.err, "Required parameter missing");
    return std::nullopt;
  }
  for (const std::string& name : args) {
    std::optional<std::filesystem::path> target = context.fs.Resolve(name, context.cwd);
    // The comparison is by file identity, not spelling, so another route to the current directory
    // is caught too. It has to come before rmdir, which would leave the interpreter in a directory
    // that is gone.
    if (target && std::filesystem::equivalent(*target, context.cwd)) {
      WriteLine(context.err, "Attempt to remove current directory - " + name);
      continue;
    }
    // The order matters: rmdir runs only for a resolved directory, and it refuses one that still
    // has entries.
    if (!target || !std::filesystem::is_directory(*target) || ::rmdir(target->c_str()) != 0) {
      WriteLine(context.err, "Invalid path, not directory,");
      WriteLine(context.err, "or directory not empty - " + name);
    }
  }
  return std::nullopt;
}

}  // namespace quillar
