/*
 * Supports archiver commands around their real work: it finds the archive, builds the extraction
 * target, turns exceptions into messages and an exit status, and prints warnings. Failure messages
 * go to the context's standard error, while warnings go to the sink the caller passes. A target
 * from TargetFor points back into the context, which therefore has to outlive it.
 */
#include "platform/archivers/command_support.h"

#include <sys/stat.h>

#include <exception>
#include <new>

#include "platform/archivers/archive_caches.h"
#include "platform/interfaces/failure.h"

namespace quillar {

std::optional<int> RunGuarded(CommandContext& context, std::string_view program,
                              const std::function<std::optional<int>()>& body) {
  try {
    return body();
  } catch (const Failure& failure) {
    WriteLine(context.err, std::string(program) + ": " + failure.what());
    // The interpreter stops the line for a full disk or a failing device.
    if (failure.kind() == FailureKind::kExhausted) throw;
    return 1;
  } catch (const std::bad_alloc&) {
    // The program's own work ran out of memory: no verdict on what it worked on.
    const Failure failure = OutOfMemory(std::string(program));
    WriteLine(context.err, std::string(program) + ": " + failure.what());
    // A throw from a handler is not caught by the handlers beside it, so this leaves RunGuarded
    // instead of ending as status 1.
    throw failure;
  } catch (const std::exception& failure) {
    WriteLine(context.err, std::string(program) + ": " + failure.what());
    return 1;
  }
}

void WriteWarnings(OutputSink& sink, const std::vector<std::string>& warnings) {
  constexpr std::size_t kShown = 3;
  for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) {
    WriteLine(sink, "Warning: " + warnings[i]);
  }
  // With five warnings, three are printed and this line says "2 more"; with exactly three it is
  // left out.
  if (warnings.size() > kShown) {
    WriteLine(sink, "Warning: " + std::to_string(warnings.size() - kShown) + " more");
  }
}

std::optional<int> ReportMissingProgram(CommandContext& context, std::string_view program,
                                        std::string_view package) {
  WriteLine(context.err, "Bad command or file name");
  WriteLine(context.err, std::string(program) + " needs the host program " + std::string(package) +
                             ": install the Debian package " + std::string(package));
  return std::nullopt;
}

std::optional<std::filesystem::path> ResolveArchive(const CommandContext& context,
                                                    std::string_view name,
                                                    std::string_view default_extension,
                                                    struct stat* status) {
  struct stat own {};
  struct stat& st = status != nullptr ? *status : own;
  std::optional<std::filesystem::path> found = context.fs.Resolve(name, context.cwd, st);
  // Only the last component is checked for a dot, so A.B\GAMES still gets the extension.
  std::size_t last_separator = name.find_last_of("\\/:");
  std::string_view last =
      last_separator == std::string_view::npos ? name : name.substr(last_separator + 1);
  // The name as typed wins; GAMES is tried as GAMES.ZIP only when GAMES itself is not found. A
  // name ending in a separator gets no second try.
  if (!found && !last.empty() && last.find('.') == std::string_view::npos) {
    found = context.fs.Resolve(std::string(name) + std::string(default_extension), context.cwd, st);
  }
  // The status taken on the way is a link's own, or missing: the host is asked.
  if (found && status != nullptr && (st.st_mode == 0 || S_ISLNK(st.st_mode)) &&
      ::stat(found->c_str(), &st) != 0) {
    // The path is still returned; the zero mode only tells the caller that no status came with it.
    st.st_mode = 0;
  }
  return found;
}

void NoteDescribed(CommandContext& context, std::string_view archive, const ExtractReport& report) {
  // Without an identity in the report, the record already there stays as it is.
  if (context.archive_caches != nullptr && report.read_from) {
    context.archive_caches->described =
        ArchiveCaches::Described{std::string(archive), *report.read_from};
  }
}

ExtractTarget TargetFor(CommandContext& context, bool overwrite_always) {
  ExtractTarget target;
  target.directory = context.cwd;
  const DosFileSystem& fs = context.fs;
  target.held_files = fs.held_files();
  // The lambdas hold their own copy of the directory but only a reference to the file system.
  std::filesystem::path cwd = context.cwd;
  target.path_for = [&fs, cwd](std::string_view dos_name) { return fs.HostPathFor(cwd, dos_name); };
  target.free_path_for = [&fs, cwd](std::string_view dos_name) {
    return fs.FreeHostPathFor(cwd, dos_name);
  };
  target.overwrite.always = overwrite_always;
  target.overwrite.out = &context.out;
  target.overwrite.in = &context.in;
  return target;
}

}  // namespace quillar
