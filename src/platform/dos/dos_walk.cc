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

namespace {

// The components of a DOS path, each a normalised DOS name; doubled separators give none.
std::vector<std::string> NormalisedComponents(std::string_view path) {
  std::vector<std::string> names;
  for (std::size_t i = 0, begin = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > begin) names.push_back(NormaliseDosName(path.substr(begin, i - begin)));
      begin = i + 1;
    }
  }
  return names;
}

}  // namespace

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
  // A bare name is in the current directory (the work files, FILE.IDX, each archive of a
  // group in its directory): one look there, as the walk below would make it.
  if (!dos_path.empty() && dos_paths::IsBareName(dos_path)) {
    std::string name = NormaliseDosName(dos_path);
    if (name != "." && name != "..") {
      std::string current(current_dir);
      if (last != nullptr) {
        *last = std::move(name);
        return current;
      }
      if (!StepInto(current, name, /*passable=*/false, /*directory=*/false, last_status,
                    used_known)) {
        return std::nullopt;
      }
      return current;
    }
  }
  const std::optional<WalkStart> start = StartOf(dos_path, current_dir);
  if (!start) return std::nullopt;

  std::vector<std::string> names = NormalisedComponents(start->rest);
  if (last != nullptr) {
    // The last name is the caller's, unless the path ends in a separator, "." or "..".
    last->clear();
    const bool ends_in_separator = !start->rest.empty() && IsSeparator(start->rest.back());
    if (!names.empty() && !ends_in_separator && names.back() != "." && names.back() != "..") {
      *last = std::move(names.back());
      names.pop_back();
    }
  }
  // Only the look for a last name confirms the way to it: a directory that a later ".."
  // leaves is not passed unasked; a held work file is found without a look at the host.
  std::size_t first_passable = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "..") first_passable = i + 1;
  }
  if (names.empty() || names.back() == "." || names.back() == ".." ||
      HeldFiles::IsWorkName(names.back())) {
    known_ok = false;
  }

  // The way is built as plain text (every piece is one host name): a path object would be
  // taken apart again at each step.
  std::string current(start->base);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == ".") continue;
    if (name == "..") {
      // DOS keeps ".." at a drive's root on the root.
      if (current != start->root && current != "/") {
        current.erase(current.rfind('/'));
        if (current.empty()) current = "/";
      }
      continue;
    }
    const bool on_the_way = i + 1 < names.size();
    const bool passable = known_ok && on_the_way && i >= first_passable;
    const bool directory = last != nullptr || on_the_way;
    if (!StepInto(current, name, passable, directory, on_the_way ? nullptr : last_status,
                  used_known)) {
      return std::nullopt;
    }
  }
  return current;
}

std::optional<DosFileSystem::WalkStart> DosFileSystem::StartOf(std::string_view dos_path,
                                                               std::string_view current_dir) const {
  WalkStart start;
  start.rest = dos_path;
  const bool has_drive = dos_path.size() >= 2 && dos_path[1] == ':' && IsAsciiLetter(dos_path[0]);
  const fs::path* drive_root = nullptr;
  if (has_drive) {
    drive_root = DriveRootOf(dos_path[0]);
    if (drive_root == nullptr) return std::nullopt;
    start.rest.remove_prefix(2);
  }
  const bool absolute = !start.rest.empty() && IsSeparator(start.rest.front());
  const auto cwd_drive = DriveOf(current_dir);
  if (absolute) {
    start.root = (drive_root != nullptr ? drive_root : DriveRootOf('C'))->native();
    start.base = start.root;
  } else if (drive_root != nullptr) {
    // "X:NAME" is relative to the current directory when that lies on X:, else to X:'s root.
    const bool on_drive = cwd_drive && cwd_drive->letter == ToUpperAscii(dos_path[0]);
    start.root = on_drive ? cwd_drive->root->native() : drive_root->native();
    start.base = on_drive ? current_dir : start.root;
  } else {
    start.base = current_dir;
    start.root = cwd_drive ? std::string_view(cwd_drive->root->native()) : std::string_view("/");
  }
  return start;
}

bool DosFileSystem::StepInto(std::string& current, const std::string& name, bool passable,
                             bool directory, struct stat* status, bool& used_known) const {
  if (passable) {
    switch (KnownWay(current, name, used_known)) {
      case KnownStep::kPassed:
        return true;
      case KnownStep::kMissing:
        return false;
      case KnownStep::kUnknown:
        break;
    }
  }
  struct stat found {};
  const auto host = LookUp(current, name, false, &found);
  if (!host) return false;
  // Reached by another spelling without the parent's view: it is built for the next walk.
  if (passable && *host != name && found.st_mode != 0) cache_->Get(current);
  AppendName(current, *host);
  if (directory && !S_ISDIR(found.st_mode) && !IsDirectory(current)) return false;
  // Found by its exact name, which keeps it against any twin: the walk may pass it again.
  if (passable && S_ISDIR(found.st_mode) && *host == name) exact_directories_->Add(current);
  // A held work file's status is made up (no links, no identity): the host is asked.
  if (status != nullptr && found.st_nlink != 0) *status = found;
  return true;
}

DosFileSystem::KnownStep DosFileSystem::KnownWay(std::string& current, const std::string& name,
                                                 bool& used_known) const {
  const std::size_t parent_length = current.size();
  AppendName(current, name);
  if (exact_directories_->Contains(current)) {
    used_known = true;
    return KnownStep::kPassed;
  }
  current.resize(parent_length);
  // Another spelling (small letters, mixed case, an alias) is read from the parent's view
  // while that is current: one look at the parent instead of one for each spelling tried.
  // The view gives what those looks give.
  if (HeldFiles::IsWorkName(name)) return KnownStep::kUnknown;
  const auto view = cache_->GetIfCurrent(current);
  if (!view) return KnownStep::kUnknown;
  used_known = true;
  const auto at = view->names->FindDos(name);
  if (!at) return KnownStep::kMissing;
  const std::string_view host = view->names->HostName(*at);
  if (host == name) return KnownStep::kUnknown;  // its own look confirms it
  AppendName(current, host);
  if (!viewed_directories_->Contains(current)) {
    if (!IsDirectory(current)) return KnownStep::kMissing;
    viewed_directories_->Add(current);
  }
  return KnownStep::kPassed;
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
