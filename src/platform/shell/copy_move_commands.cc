// COPY and MOVE. Neither ever replaces an existing file. COPY onto a taken name is refused,
// unless the file there already holds the same bytes (then there is nothing to copy); MOVE
// onto a taken name keeps both files, the moved one under the next free name, so that a file
// sent away does leave its directory. What happened to each file is reported on standard
// output, as DOS reports it; refusals, a renamed move and errors of the system go to standard
// error, so that "> nul" cannot hide them.

#include <cstdio>

#include "platform/dos/dos_names.h"
#include "platform/shell/command_line.h"
#include "platform/shell/command_table.h"
#include "platform/shell/file_selection.h"
#include "platform/shell/file_transfer.h"

namespace quillar {
namespace {

bool IsSwitch(const std::string& arg) { return !arg.empty() && arg.front() == '/'; }

// Switches DOS takes (/A /B /V /Y /-Y) are accepted; /Y does not allow replacing a file.
std::optional<std::string> CheckSwitches(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (!IsSwitch(arg)) continue;
    std::string upper = ToUpperAscii(arg);
    if (upper != "/A" && upper != "/B" && upper != "/V" && upper != "/Y" && upper != "/-Y") {
      return arg;
    }
  }
  return std::nullopt;
}

std::vector<std::string> PlainArguments(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  for (const std::string& arg : args) {
    if (!IsSwitch(arg)) plain.push_back(arg);
  }
  return plain;
}

std::string Report(std::uint64_t count, std::string_view verb) {
  char text[64];
  std::snprintf(text, sizeof text, "%9llu file(s) %.*s", static_cast<unsigned long long>(count),
                static_cast<int>(verb.size()), verb.data());
  return text;
}

// Where COPY puts its files: into a directory under their own names, or under a name
// (wildcards map the source name).
struct CopyTarget {
  std::filesystem::path directory;
  std::string dos_directory;
  std::string name_pattern;  ///< empty: the source's own name
};

std::optional<CopyTarget> FindCopyTarget(CommandContext& context, const std::string& dest) {
  const DosFileSystem& fs = context.fs;
  CopyTarget target;
  std::optional<std::filesystem::path> whole = fs.Resolve(dest, context.cwd);
  if (whole && std::filesystem::is_directory(*whole)) {
    target.directory = *whole;
  } else {
    std::optional<DosFileSystem::Parent> parent = fs.ResolveParent(dest, context.cwd);
    if (!parent || parent->name.empty()) {
      WriteLine(context.err, "Invalid directory - " + dest);
      return std::nullopt;
    }
    target.directory = parent->host_directory;
    target.name_pattern = parent->name;
  }
  target.dos_directory = fs.ToDos(target.directory);
  return target;
}

// The first name of the form NAME~1.EXT, NAME~2.EXT, ... (the base cut to leave room for
// the number) that the directory does not hold, as a DOS name; nothing when all are taken.
std::optional<std::string> NextFreeName(const DosFileSystem& fs,
                                        const std::filesystem::path& directory,
                                        std::string_view name) {
  const std::size_t point = name.find('.');
  const std::string_view base = name.substr(0, point);
  const std::string extension(point == std::string_view::npos ? "" : name.substr(point));
  for (int number = 1; number <= 9999; ++number) {
    const std::string suffix = "~" + std::to_string(number);
    const std::string candidate =
        std::string(base.substr(0, 8 - suffix.size())) + suffix + extension;
    std::error_code ec;
    if (!DirectoryHasName(fs, directory, candidate) &&
        !std::filesystem::exists(fs.HostPathFor(directory, candidate), ec)) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Moves a file whose own name is taken in the directory under the next free name. The
// taken name can also be taken again meanwhile; then the next one is tried.
PlaceResult MoveUnderFreeName(const DosFileSystem& fs, const std::filesystem::path& source,
                              const std::filesystem::path& directory, std::string_view name,
                              std::string& placed_as, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::optional<std::string> free = NextFreeName(fs, directory, name);
    if (!free) break;
    PlaceResult result = MoveFileNoReplace(source, fs.HostPathFor(directory, *free), error);
    if (result != PlaceResult::kExists) {
      placed_as = *free;
      return result;
    }
  }
  error = "no free name left";
  return PlaceResult::kFailed;
}

}  // namespace

std::optional<int> RunCopy(CommandContext& context, const std::vector<std::string>& args) {
  if (std::optional<std::string> bad = CheckSwitches(args)) {
    WriteLine(context.err, "Invalid switch - " + *bad);
    return std::nullopt;
  }
  std::vector<std::string> plain = PlainArguments(args);
  if (plain.empty()) {
    WriteLine(context.err, "Required parameter missing");
    return std::nullopt;
  }
  if (plain.size() > 2) {
    WriteLine(context.err, "Too many parameters - " + plain[2]);
    return std::nullopt;
  }
  if (plain[0].find('+') != std::string::npos) {
    WriteLine(context.err, "Combining files with + is not supported - " + plain[0]);
    return std::nullopt;
  }
  const DosFileSystem& fs = context.fs;
  std::optional<FileSelection> sources = SelectFiles(fs, context.cwd, plain[0]);
  if (!sources || sources->files.empty()) {
    WriteLine(context.out, "File not found - " + plain[0]);
    WriteLine(context.out, Report(0, "copied"));
    return std::nullopt;
  }
  if (plain.size() > 1 && (IsNullDeviceName(plain[1]) || IsConsoleDeviceName(plain[1]))) {
    // A device as the destination: the console shows the files, the null device takes them.
    bool console = IsConsoleDeviceName(plain[1]);
    for (const DosDirEntry& file : sources->files) {
      if (console) RunType(context, {JoinDosPath(fs.ToDos(sources->directory), file.name)});
    }
    WriteLine(context.out, Report(sources->files.size(), "copied"));
    return std::nullopt;
  }
  std::optional<CopyTarget> target =
      FindCopyTarget(context, plain.size() > 1 ? plain[1] : std::string("."));
  if (!target) {
    WriteLine(context.out, Report(0, "copied"));
    return std::nullopt;
  }
  bool several = HasWildcard(sources->pattern);
  if (several && !target->name_pattern.empty() && !HasWildcard(target->name_pattern)) {
    // DOS would join the files into one, overwriting that one file on each round.
    WriteLine(context.err, "Cannot copy several files into one file - " + plain[1]);
    WriteLine(context.out, Report(0, "copied"));
    return std::nullopt;
  }
  std::uint64_t copied = 0;
  std::string source_dos = fs.ToDos(sources->directory);
  for (const DosDirEntry& file : sources->files) {
    std::string name = target->name_pattern.empty()
                           ? file.name
                           : NormaliseDosName(ApplyNamePattern(file.name, target->name_pattern));
    std::filesystem::path source = sources->directory / file.host_name;
    // Into a directory a file keeps its host name, so a long name survives the copy.
    std::filesystem::path destination = target->name_pattern.empty()
                                            ? target->directory / file.host_name
                                            : fs.HostPathFor(target->directory, name);
    std::string dest_dos = JoinDosPath(target->dos_directory, name);
    if (several) WriteLine(context.out, JoinDosPath(source_dos, file.name));
    if (SameFile(source, destination)) {
      WriteLine(context.out, "File cannot be copied onto itself - " + dest_dos);
      continue;
    }
    std::string error;
    PlaceResult result = DirectoryHasName(fs, target->directory, name)
                             ? PlaceResult::kExists
                             : CopyFileNoReplace(source, destination, error);
    if (result == PlaceResult::kExists) {
      std::optional<DosDirEntry> there = fs.Find(target->directory, NormaliseDosName(name));
      if (there && SameContent(source, target->directory / there->host_name)) {
        ++copied;  // the same bytes are there already: nothing to write
        continue;
      }
      WriteLine(context.err, "File exists, not copied - " + dest_dos);
    } else if (result == PlaceResult::kFailed) {
      WriteLine(context.err, "Cannot copy " + JoinDosPath(source_dos, file.name) + " - " + error);
    } else {
      ++copied;
    }
  }
  WriteLine(context.out, Report(copied, "copied"));
  return std::nullopt;
}

std::optional<int> RunMove(CommandContext& context, const std::vector<std::string>& args) {
  if (std::optional<std::string> bad = CheckSwitches(args)) {
    WriteLine(context.err, "Invalid switch - " + *bad);
    return 1;
  }
  std::vector<std::string> plain = PlainArguments(args);
  if (plain.size() < 2) {
    WriteLine(context.err, "Required parameter missing");
    return 1;
  }
  if (plain.size() > 2) {
    WriteLine(context.err, "Too many parameters - " + plain[2]);
    return 1;
  }
  const DosFileSystem& fs = context.fs;
  // MOVE only ever moves into an existing directory. A destination that is not one is
  // refused: taking it as a new name would let a mistyped directory swallow file after file.
  std::optional<std::filesystem::path> directory = fs.Resolve(plain[1], context.cwd);
  if (!directory || !std::filesystem::is_directory(*directory)) {
    WriteLine(context.err, "Not moved, the destination is not a directory - " + plain[1]);
    return 1;
  }
  std::string dest_dos = fs.ToDos(*directory);
  int status = 0;
  // Several sources may be given with ",", as DOS allows.
  std::string list = plain[0];
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string source_name =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma == std::string::npos ? list.size() + 1 : comma + 1;
    if (source_name.empty()) continue;
    std::optional<FileSelection> sources = SelectFiles(fs, context.cwd, source_name);
    if (!sources || sources->files.empty()) {
      WriteLine(context.out, "File not found - " + source_name);
      status = 1;
      continue;
    }
    std::string source_dos = fs.ToDos(sources->directory);
    std::error_code same_error;
    // A file is already in its own directory: it stays as it is, under its own name.
    const bool onto_itself =
        std::filesystem::equivalent(sources->directory, *directory, same_error);
    for (const DosDirEntry& file : sources->files) {
      if (onto_itself) {
        WriteLine(context.out,
                  "Cannot move " + JoinDosPath(source_dos, file.name) + " onto itself");
        status = 1;
        continue;
      }
      std::filesystem::path source = sources->directory / file.host_name;
      // The file keeps its host name; the DOS name is checked as well, so that the move
      // makes no second file of the same DOS name (a twin that differs only in case).
      std::filesystem::path destination = *directory / file.host_name;
      std::string from = JoinDosPath(source_dos, file.name);
      std::string to = JoinDosPath(dest_dos, file.name);
      std::string error;
      PlaceResult result = DirectoryHasName(fs, *directory, file.name)
                               ? PlaceResult::kExists
                               : MoveFileNoReplace(source, destination, error);
      if (result == PlaceResult::kExists) {
        std::string placed_as;
        result = MoveUnderFreeName(fs, source, *directory, file.name, placed_as, error);
        if (result == PlaceResult::kOk) {
          const std::string renamed = JoinDosPath(dest_dos, placed_as);
          WriteLine(context.err, to + " exists, " + from + " moved as " + renamed);
          WriteLine(context.out, from + " => " + renamed + " [ok]");
          continue;
        }
      }
      if (result == PlaceResult::kOk) {
        WriteLine(context.out, from + " => " + to + " [ok]");
        continue;
      }
      status = 1;
      WriteLine(context.err, "Cannot move " + from + " - " + error);
    }
  }
  return status;
}

}  // namespace quillar
