#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/ascii.h"
#include "platform/dos/dos_dir_view.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/held_files.h"

// Walking a DOS path to a host path: drives, the current directory, "." and "..", each
// component looked up in its directory, and the ways already known.

namespace quillar {

namespace fs = std::filesystem;
using dos_paths::AppendName;
using dos_paths::Clean;
using dos_paths::IsClean;
using dos_paths::IsDirectory;
using dos_paths::IsSeparator;

std::optional<std::string> DosFileSystem::Walk(std::string_view dos_path, const fs::path& cwd,
                                               std::string* last, struct stat* last_status) const {
  bool used_known = false;
  // Known directories are passed only on the way to a last name, whose look confirms them.
  const bool known_ok = last == nullptr && shortcuts_;
  auto found = WalkOnce(dos_path, cwd, last, last_status, known_ok, used_known);
  if (found || !used_known) return found;
  // The way may have changed under us (a directory renamed or removed): the host is asked
  // at every step.
  exact_directories_->Clear();
  viewed_directories_->Clear();
  return WalkOnce(dos_path, cwd, last, last_status, false, used_known);
}

std::optional<std::string> DosFileSystem::WalkOnce(std::string_view dos_path, const fs::path& cwd,
                                                   std::string* last, struct stat* last_status,
                                                   bool known_ok, bool& used_known) const {
  if (last_status != nullptr) last_status->st_mode = 0;
  // Views into the current directory and the drive tables: most current directories are
  // clean already, and a copy of a path object copies each of its pieces.
  fs::path cleaned;
  const bool cwd_clean = IsClean(cwd.native());
  if (!cwd_clean) cleaned = Clean(cwd);
  const std::string_view current_dir = cwd_clean ? cwd.native() : cleaned.native();
  // A bare name in the current directory (the work files, FILE.IDX, each archive of a group
  // in its directory) is one look there, as the walk below would make it.
  if (!dos_path.empty() && dos_paths::IsBareName(dos_path)) {
    std::string name = NormaliseDosName(dos_path);
    if (name != "." && name != "..") {
      std::string current(current_dir);
      if (last != nullptr) {
        *last = std::move(name);
        return current;
      }
      struct stat found {};
      const auto host = LookUp(current, name, false, &found);
      if (!host) return std::nullopt;
      AppendName(current, *host);
      // A held work file's status is made up (no links, no identity): the host is asked.
      if (last_status != nullptr && found.st_nlink != 0) *last_status = found;
      return current;
    }
  }
  std::string_view rest = dos_path;
  std::string_view base;
  std::string_view root;
  const bool has_drive = rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0]);
  const fs::path* drive_root = nullptr;
  if (has_drive) {
    drive_root = DriveRootOf(rest[0]);
    if (drive_root == nullptr) return std::nullopt;
    rest.remove_prefix(2);
  }
  const bool absolute = !rest.empty() && IsSeparator(rest.front());
  const auto cwd_drive = DriveOf(current_dir);
  if (absolute) {
    root = (drive_root != nullptr ? drive_root : DriveRootOf('C'))->native();
    base = root;
  } else if (drive_root != nullptr) {
    // "X:NAME" is relative to the current directory when that lies on X:, else to X:'s root.
    const bool on_drive = cwd_drive && cwd_drive->letter == ToUpperAscii(dos_path[0]);
    root = on_drive ? cwd_drive->root->native() : drive_root->native();
    base = on_drive ? current_dir : root;
  } else {
    base = current_dir;
    root = cwd_drive ? std::string_view(cwd_drive->root->native()) : std::string_view("/");
  }

  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  if (last != nullptr) {
    last->clear();
    const bool ends_in_separator = !rest.empty() && IsSeparator(rest.back());
    if (!parts.empty() && !ends_in_separator) {
      std::string name = NormaliseDosName(parts.back());
      if (name != "." && name != "..") {
        *last = std::move(name);
        parts.pop_back();
      }
    }
  }

  // The way is built as plain text (every piece is one host name): a path object would be
  // taken apart again at each step.
  std::string current(base);
  // Only the look for a last name confirms the way to it: a directory that a later ".."
  // leaves is not passed unasked; a held work file is found without a look at the host.
  std::vector<std::string> names;
  names.reserve(parts.size());
  std::size_t first_passable = 0;
  for (std::string_view part : parts) {
    names.push_back(NormaliseDosName(part));
    if (names.back() == "..") first_passable = names.size();
  }
  if (names.empty() || names.back() == "." || names.back() == ".." ||
      HeldFiles::IsWorkName(names.back())) {
    known_ok = false;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const bool on_the_way = i + 1 < names.size();
    const bool passable = known_ok && on_the_way && i >= first_passable;
    if (name == ".") continue;
    if (name == "..") {
      // DOS keeps ".." at a drive's root on the root.
      if (current != root && current != "/") {
        current.erase(current.rfind('/'));
        if (current.empty()) current = "/";
      }
      continue;
    }
    const std::size_t parent_length = current.size();
    if (passable) {
      AppendName(current, name);
      if (exact_directories_->Contains(current)) {
        used_known = true;
        continue;
      }
      current.resize(parent_length);
      // Another spelling (small letters, mixed case, an alias) is read from the parent's
      // view while that is current: one look at the parent instead of one for each
      // spelling tried. The view gives what those looks give.
      if (!HeldFiles::IsWorkName(name)) {
        if (const auto view = cache_->GetIfCurrent(current)) {
          used_known = true;
          auto it = view->names->by_dos_name.find(name);
          if (it == view->names->by_dos_name.end()) return std::nullopt;
          const std::string& host = view->names->entries[it->second].second;
          if (host != name) {
            AppendName(current, host);
            if (!viewed_directories_->Contains(current)) {
              if (!IsDirectory(current)) return std::nullopt;
              viewed_directories_->Add(current);
            }
            continue;
          }
        }
      }
    }
    struct stat found {};
    const auto host = LookUp(current, name, false, &found);
    if (!host) return std::nullopt;
    // Reached by another spelling without the parent's view: it is built for the next walk.
    if (passable && *host != name && found.st_mode != 0) cache_->Get(current);
    AppendName(current, *host);
    const bool must_be_directory = last != nullptr || on_the_way;
    if (must_be_directory && !S_ISDIR(found.st_mode) && !IsDirectory(current)) {
      return std::nullopt;
    }
    // Found by its exact name, which keeps it against any twin: the walk may pass it again.
    if (passable && S_ISDIR(found.st_mode) && *host == name) {
      exact_directories_->Add(current);
    }
    // A held work file's status is made up (no links, no identity): the host is asked.
    if (last_status != nullptr && !on_the_way && found.st_nlink != 0) {
      *last_status = found;
    }
  }
  return current;
}

std::optional<fs::path> DosFileSystem::Resolve(std::string_view dos_path,
                                               const fs::path& cwd) const {
  std::optional<std::string> found = Walk(dos_path, cwd, nullptr);
  if (!found) return std::nullopt;
  return fs::path(std::move(*found));
}

std::optional<fs::path> DosFileSystem::Resolve(std::string_view dos_path, const fs::path& cwd,
                                               struct stat& status) const {
  std::optional<std::string> found = Walk(dos_path, cwd, nullptr, &status);
  if (!found) return std::nullopt;
  return fs::path(std::move(*found));
}

std::optional<std::string> DosFileSystem::ResolveText(std::string_view dos_path,
                                                      const fs::path& cwd,
                                                      struct stat& status) const {
  return Walk(dos_path, cwd, nullptr, &status);
}

std::optional<DosFileSystem::Parent> DosFileSystem::ResolveParent(std::string_view dos_path,
                                                                  const fs::path& cwd) const {
  std::string last;
  std::optional<std::string> directory = Walk(dos_path, cwd, &last);
  if (!directory) return std::nullopt;
  return Parent{fs::path(std::move(*directory)), std::move(last)};
}

std::optional<DosFileSystem::ParentText> DosFileSystem::ResolveParentText(
    std::string_view dos_path, const fs::path& cwd) const {
  std::string last;
  std::optional<std::string> directory = Walk(dos_path, cwd, &last);
  if (!directory) return std::nullopt;
  return ParentText{std::move(*directory), std::move(last)};
}

}  // namespace quillar
