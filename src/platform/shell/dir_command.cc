// DIR: collect each directory's entries, filter, sort, render.

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/shell/command_line.h"
#include "platform/shell/command_table.h"
#include "platform/shell/dir_listing.h"

namespace quillar {
namespace {

// Bounds the recursion of /S. The starting directory has depth 0 and directories at depth 32 are
// listed but not entered, so at most 33 levels appear. This also ends a walk that would otherwise
// go round in a cycle.
constexpr int kMaxDepth = 32;

// Gives 0, the start of the Unix epoch, when the path cannot be read, so the entry is still
// listed.
std::int64_t ModifiedTime(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
}

// Builds "." or ".." by hand, taking only the time from the given path. Both names are equal, so a
// section stores the text once.
DosDirEntry DotEntry(const char* name, const std::filesystem::path& path) {
  DosDirEntry entry;
  entry.name = name;
  entry.host_name = name;
  entry.is_directory = true;
  entry.modified = ModifiedTime(path);
  return entry;
}

struct Listing {
  const DosFileSystem& fs;
  const DirOptions& options;
  std::string pattern;
  std::vector<DirSection> sections;

  // Lists one directory, then its subdirectories, so a parent's section always stands before those
  // of its children.
  void Collect(const std::filesystem::path& directory, int depth) {
    DirSection section(fs.ToDos(directory));
    // Only a root such as "C:\" ends with a backslash in its DOS form, and a root gets no "." and
    // ".." entries.
    bool root = !section.dos_directory().empty() && section.dos_directory().back() == '\\';
    // Each entry is kept as it is looked at, in the section's compact form, once the switches
    // let it show: a directory may hold tens of thousands of entries.
    auto keep = [&](const DosDirEntry& entry) {
      if (DirShows(entry, pattern, options.attributes)) section.Add(entry);
    };
    if (pattern == "*.*" && !root) {
      keep(DotEntry(".", directory));
      keep(DotEntry("..", directory.parent_path()));
    }
    std::vector<std::string> subdirectories;
    const bool recurse = options.recurse && depth < kMaxDepth;
    fs.ForEachEntry(
        directory, {},
        [&](const DosDirEntry& entry) {
          // Noted before the filter runs, so that /S also enters directories the pattern or the
          // attributes hide: DIR *.TXT /S still looks into SUB. The names are collected first and
          // visited only after this directory's section is finished.
          if (recurse && entry.is_directory) subdirectories.push_back(entry.host_name);
          keep(entry);
        },
        [&section](std::size_t entries, std::size_t name_bytes) {
          section.Reserve(entries, name_bytes);
        });
    section.Sort(options.order);
    sections.push_back(std::move(section));
    for (const std::string& subdirectory : subdirectories) {
      Collect(directory / subdirectory, depth + 1);
    }
  }
};

// Shows the low 32 bits of the file system id as two groups of four hex digits: 0x12345678 becomes
// "1234-5678".
std::string SerialNumber(const struct statvfs& info) {
  unsigned long id = info.f_fsid;
  char text[16];
  std::snprintf(text, sizeof text, "%04lX-%04lX", (id >> 16) & 0xFFFF, id & 0xFFFF);
  return text;
}

}  // namespace

std::optional<int> RunDir(CommandContext& context, const std::vector<std::string>& args) {
  DirArguments parsed = ParseDirArguments(args);
  if (!parsed.invalid_switch.empty()) {
    WriteLine(context.err, "Invalid switch - " + parsed.invalid_switch);
    return std::nullopt;
  }
  if (parsed.paths.size() > 1) {
    WriteLine(context.err, "Too many parameters - " + parsed.paths[1]);
    return std::nullopt;
  }
  const DosFileSystem& fs = context.fs;
  std::string path = parsed.paths.empty() ? std::string() : parsed.paths.front();
  // Checked before the path is resolved, so that an unknown drive gets its own message. The letter
  // is uppercased first, so "c:" and "C:" are treated alike.
  if (path.size() >= 2 && path[1] == ':' && !fs.DriveRoot(ToUpperAscii(path.substr(0, 1))[0])) {
    context.err.Write("Invalid drive\r\n");
    return std::nullopt;
  }
  std::filesystem::path directory = context.cwd;
  std::string pattern = "*.*";
  if (!path.empty()) {
    // The whole path is tried as a directory first, in which case its contents are listed with
    // "*.*". Otherwise the last part becomes the pattern and the rest names the directory:
    // "SUB\*.TXT" lists SUB with "*.TXT".
    std::optional<std::filesystem::path> whole = fs.Resolve(path, context.cwd);
    if (whole && std::filesystem::is_directory(*whole)) {
      directory = *whole;
    } else if (std::optional<DosFileSystem::Parent> parent = fs.ResolveParent(path, context.cwd)) {
      directory = parent->host_directory;
      pattern = DirPattern(parent->name);
    } else {
      // DOS lists nothing and says so on standard output, where a captured listing takes it.
      context.out.Write("File not found\r\n");
      return std::nullopt;
    }
  }
  Listing listing{fs, parsed.options, pattern, {}};
  listing.Collect(directory, 0);
  struct statvfs info {};
  std::uint64_t free_bytes = 0;
  std::string serial;
  // A failure here is not fatal: the serial line is then left out and the free space shows as 0.
  if (::statvfs(directory.c_str(), &info) == 0) {
    // Widened before multiplying so the product is computed in 64 bits: 1,000 blocks of 4,096
    // bytes give 4,096,000. The count is that of blocks open to unprivileged users.
    free_bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    serial = SerialNumber(info);
  }
  std::string dos_directory = fs.ToDos(directory);
  // Falls back to C when the directory has no DOS form.
  char drive = dos_directory.empty() ? 'C' : dos_directory.front();
  RenderDirListing(context.out, drive, serial, listing.sections, parsed.options, free_bytes);
  return std::nullopt;
}

}  // namespace quillar
