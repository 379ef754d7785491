// DEL/ERASE and REN/RENAME.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_names.h"
#include "platform/dos/held_files.h"
#include "platform/shell/command_line.h"
#include "platform/shell/command_table.h"
#include "platform/shell/file_selection.h"
#include "platform/shell/file_transfer.h"

namespace quillar {
namespace {

// DEL of a whole directory asks first, as DOS does; the answer comes from standard input,
// which is the null device unless redirected, so an unattended DEL *.* deletes nothing.
bool ConfirmAll(CommandContext& context) {
  // The question is asked once for a name and covers its whole selection.
  context.out.Write("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
  std::optional<std::string> answer = context.in.ReadLine();
  context.out.Write("\r\n");
  // End of input counts as an empty answer, and so as a no. Only the first character left after
  // trimming matters, so "yes" and "Y" both confirm. The view points into answer, which must stay
  // alive until the return.
  std::string_view text = answer ? TrimBlanks(*answer) : std::string_view();
  return !text.empty() && (text.front() == 'Y' || text.front() == 'y');
}

}  // namespace

std::optional<int> RunDel(CommandContext& context, const std::vector<std::string>& args) {
  // Holds pointers into args, which outlives them, so no name is copied. Sorting out names and
  // switches first means that a bad switch stops the command before any file is touched: DEL A.TXT
  // /X deletes nothing.
  std::vector<const std::string*> names;
  names.reserve(args.size());
  for (const std::string& arg : args) {
    if (arg.empty() || arg.front() != '/') {
      names.push_back(&arg);
      continue;
    }
    if (!EqualsIgnoreCase(arg, "/P") && !EqualsIgnoreCase(arg, "/Q")) {
      WriteLine(context.err, "Invalid switch - " + arg);
      return std::nullopt;
    }
  }
  if (names.empty()) {
    WriteLine(context.err, "Required parameter missing");
    return std::nullopt;
  }
  for (const std::string* named : names) {
    const std::string& name = *named;
    // A work file held in memory is deleted there.
    HeldFiles* const held_files = context.fs.held_files();
    // Stays in scope for the whole pass over this name, so it spans both the selection and the
    // removals below.
    HeldFiles::Aware aware(held_files);
    std::optional<FileSelection> selection = SelectFiles(context.fs, context.cwd, name);
    if (!selection) {
      WriteLine(context.err, "Path not found - " + name);
      continue;
    }
    if (selection->files.empty()) {
      WriteLine(context.err, "File not found - " + name);
      continue;
    }
    // Comes after the check for an empty selection, so the question is asked only when there is
    // something to delete. A no skips this name and goes on with the next one.
    if (selection->pattern == "*.*" && !ConfirmAll(context)) continue;
    // The DOS form of the directory is only needed for a message.
    auto dos_name = [&](const DosDirEntry& file) {
      return JoinDosPath(context.fs.ToDos(selection->directory), file.name);
    };
    for (const DosDirEntry& file : selection->files) {
      // On POSIX, unlink looks at the permissions of the directory and not at those of the file,
      // so a read-only file has to be refused here.
      if (file.read_only) {
        WriteLine(context.err, "Access denied - " + dos_name(file));
        continue;
      }
      // The path is built from the host name, since the DOS name may be spelled differently from
      // the file on disk.
      std::filesystem::path host = selection->directory / file.host_name;
      if (held_files != nullptr && held_files->Holds(host)) {
        held_files->Remove(host);
      } else if (::unlink(host.c_str()) != 0) {
        // Saved at once, because building the message makes other calls that may change errno.
        const int error = errno;
        WriteLine(context.err,
                  "Access denied - " + dos_name(file) + " (" + std::strerror(error) + ")");
      }
    }
  }
  return std::nullopt;
}

std::optional<int> RunRen(CommandContext& context, const std::vector<std::string>& args) {
  if (args.size() < 2) {
    WriteLine(context.err, "Required parameter missing");
    return std::nullopt;
  }
  if (args.size() > 2) {
    WriteLine(context.err, "Too many parameters - " + args[2]);
    return std::nullopt;
  }
  const std::string& pattern = args[1];
  // The second argument is a bare name pattern. With a separator or a drive refused, each file
  // stays in the directory it was found in.
  if (pattern.find_first_of("\\/:") != std::string::npos) {
    WriteLine(context.err, "Invalid parameter - " + pattern);
    return std::nullopt;
  }
  std::optional<FileSelection> selection = SelectFiles(context.fs, context.cwd, args[0]);
  if (!selection || selection->files.empty()) {
    WriteLine(context.err, "Duplicate file name or file not found");
    return std::nullopt;
  }
  for (const DosDirEntry& file : selection->files) {
    // Each selected file gets its own new name from the pattern, and the result is checked, as a
    // valid pattern can still produce an invalid name. A refused file does not stop the files
    // after it.
    std::string new_name = NormaliseDosName(ApplyNamePattern(file.name, pattern));
    if (!IsDosName(new_name)) {
      WriteLine(context.err, "Invalid file name - " + new_name);
      continue;
    }
    // Runs inside the loop, after the earlier renames of the same command, because several files
    // can be given the same new name.
    if (DirectoryHasName(context.fs, selection->directory, new_name)) {
      WriteLine(context.err, "Duplicate file name or file not found");
      continue;
    }
    std::string error;
    PlaceResult result =
        MoveFileNoReplace(selection->directory / file.host_name,
                          context.fs.HostPathFor(selection->directory, new_name), error);
    // The target can still turn out to exist after the check above, for example when another
    // process creates it in between. The move then reports it instead of replacing the file.
    if (result == PlaceResult::kExists) {
      WriteLine(context.err, "Duplicate file name or file not found");
    } else if (result == PlaceResult::kFailed) {
      WriteLine(context.err, "Cannot rename " + file.name + " - " + error);
    }
  }
  return std::nullopt;
}

}  // namespace quillar
