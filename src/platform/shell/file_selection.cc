/*
 * Turns a DOS path into a host directory, a pattern and the matching regular files, and builds
 * names from DOS name patterns. Selection first separates a plain name, answered by one lookup,
 * from a wildcard or a directory, answered by a listing. Either way an entry passes the same
 * filter before it joins the result. Callers must tell no result, where the directory part did not
 * resolve, from a result with an empty file list, where nothing matched.
 */
#include "platform/shell/file_selection.h"

#include "platform/dos/dos_names.h"

namespace quillar {
namespace {

// Builds one part, name or extension, by position: "GAME" with "?X*" gives "G", then "X", then the
// rest from index 2, "ME", so "GXME". Pattern characters after "*" are ignored, and "?" past the
// end of the old part adds nothing.
std::string ApplyPart(std::string_view old_part, std::string_view pattern) {
  std::string result;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '*') {
      if (i < old_part.size()) result += old_part.substr(i);
      break;
    }
    if (c == '?') {
      if (i < old_part.size()) result += old_part[i];
      continue;
    }
    result += c;
  }
  return result;
}

}  // namespace

std::optional<FileSelection> SelectFiles(const DosFileSystem& fs, const std::filesystem::path& cwd,
                                         std::string_view dos_path) {
  FileSelection selection;
  // A hidden file is never picked, not even by its own name: DEL never touches one.
  auto pick = [&selection](DosDirEntry& entry) {
    // The name is matched against the pattern held at the time of the call, so the pattern must be
    // set before the first pick.
    if (entry.is_regular && !entry.is_directory && !entry.hidden &&
        MatchesDosPattern(selection.pattern, entry.name)) {
      selection.files.push_back(std::move(entry));
    }
  };
  std::optional<DosFileSystem::Parent> parent = fs.ResolveParent(dos_path, cwd);
  if (parent && !parent->name.empty() && !HasWildcard(parent->name)) {
    // A plain name is looked up on its own: a scan directory can hold many thousand files.
    selection.directory = std::move(parent->host_directory);
    selection.pattern = std::move(parent->name);
    if (std::optional<DosDirEntry> one = fs.Find(selection.directory, selection.pattern)) {
      if (!one->is_directory) {
        pick(*one);
        return selection;
      }
      // A directory named alone stands for all its files.
      selection.directory /= one->host_name;
      // The wildcard sends this case on to the listing below. A plain name that was not found
      // keeps its pattern without one, skips the listing and returns an empty selection.
      selection.pattern = "*.*";
    }
  } else {
    std::optional<std::filesystem::path> whole = fs.Resolve(dos_path, cwd);
    if (whole && std::filesystem::is_directory(*whole)) {
      selection.directory = std::move(*whole);
      selection.pattern = "*.*";
    } else {
      if (!parent) return std::nullopt;
      selection.directory = std::move(parent->host_directory);
      // A path with no last name selects everything in its directory.
      selection.pattern = parent->name.empty() ? "*.*" : std::move(parent->name);
    }
  }
  if (HasWildcard(selection.pattern)) {
    for (DosDirEntry& entry : fs.List(selection.directory, selection.pattern)) pick(entry);
  }
  return selection;
}

std::string JoinDosPath(std::string_view dos_directory, std::string_view name) {
  std::string path(dos_directory);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + std::string(name);
}

std::string ApplyNamePattern(std::string_view name, std::string_view pattern) {
  auto split = [](std::string_view text) {
    // The split is at the first point, and without one the extension is empty. "README.TXT" with
    // "*.BAK" gives "README.BAK", but with "*" alone it gives "README".
    std::size_t point = text.find('.');
    if (point == std::string_view::npos) return std::pair{text, std::string_view()};
    return std::pair{text.substr(0, point), text.substr(point + 1)};
  };
  auto [old_name, old_ext] = split(name);
  auto [new_name, new_ext] = split(pattern);
  std::string result = ApplyPart(old_name, new_name);
  std::string extension = ApplyPart(old_ext, new_ext);
  if (!extension.empty()) result += "." + extension;
  return result;
}

bool DirectoryHasName(const DosFileSystem& fs, const std::filesystem::path& directory,
                      std::string_view dos_name) {
  return fs.Find(directory, NormaliseDosName(dos_name)).has_value();
}

}  // namespace quillar
