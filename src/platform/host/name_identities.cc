#include "platform/host/name_identities.h"

#include <fcntl.h>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/file_times.h"
#include "platform/process/fd.h"

namespace quillar {

namespace {

// The directory part of a DOS path, up to its last separator or drive colon; empty for a
// bare name.
std::string_view DirectoryPart(std::string_view path) {
  // A plain loop: find_last_of asks memchr once for every character of the path.
  for (std::size_t end = path.size(); end > 0; --end) {
    const char c = path[end - 1];
    if (c == '\\' || c == '/' || c == ':') return path.substr(0, end);
  }
  return {};
}

// A look at the entry `name` of a directory, as the lookup of its DOS name looks first.
enum class FirstLook { kAbsent, kFound, kDangling };
FirstLook LookAt(int dir_fd, const char* name, struct stat& status) {
  if (fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return FirstLook::kAbsent;
  // A symbolic link is followed; one that leads nowhere is found, and is no file.
  if (S_ISLNK(status.st_mode) && fstatat(dir_fd, name, &status, 0) != 0) {
    return FirstLook::kDangling;
  }
  return FirstLook::kFound;
}

// Enough for the bare names a run identifies (FILE.IDX, the listing, the work files).
constexpr std::size_t kMaxFirstLooks = 16;

// The host directory that a relative DOS directory part names when each of its components
// is the entry of its exact name (in capitals) and any ".." comes first: the text the walk
// builds for it. Nothing for any other part.
std::optional<std::string> ExactText(std::string_view part, const std::string& current) {
  std::string text = current;
  bool named = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= part.size(); ++i) {
    if (i < part.size() && !dos_paths::IsSeparator(part[i])) {
      if (part[i] == ':') return std::nullopt;
      continue;
    }
    const std::string_view piece = part.substr(start, i - start);
    start = i + 1;
    if (piece.empty()) {
      if (i == 0) return std::nullopt;  // from the root: not the current directory's
      continue;
    }
    const std::string name = NormaliseDosName(piece);
    if (name == ".") continue;
    if (name == "..") {
      // After a name, ".." would ask the walk to confirm that name first.
      if (named || text == "/") return std::nullopt;
      text.erase(text.rfind('/'));
      if (text.empty()) text = "/";
      continue;
    }
    dos_paths::AppendName(text, name);
    named = true;
  }
  return text;
}

// The identity of what a walk found at `host` (nothing: not found), from the status the
// walk took there; a link's own status, or none, is taken again from the host.
std::optional<FileIdentity> IdentityFound(const std::optional<std::string>& host,
                                          struct stat& status) {
  if (!host) return std::nullopt;
  // The status taken while resolving serves unless it is a link's own.
  if ((status.st_mode == 0 || S_ISLNK(status.st_mode)) && stat(host->c_str(), &status) != 0) {
    return std::nullopt;
  }
  return FileIdentityOf(status);
}

}  // namespace

NameIdentities::NameIdentities(DosFileSystem& fs, const std::filesystem::path& working_directory,
                               bool shortcuts)
    : fs_(fs), cwd_(working_directory), shortcuts_(shortcuts) {}

const std::string* NameIdentities::FirstLookInDirectory(std::string_view name) {
  if (!shortcuts_) return nullptr;
  const std::string_view part = DirectoryPart(name);
  if (part.empty() || part.size() == name.size()) return nullptr;
  const std::optional<std::string> first = DosFileSystem::FirstHostName(name.substr(part.size()));
  if (!first) return nullptr;
  if (!exact_directory_ || exact_directory_->dos != part) {
    // Asked of the walk once for each directory: only a way of exact names is kept, since
    // the walk passes such a way by its text and the look at the last name confirms it.
    exact_directory_ = ExactDirectory{std::string(part), {}, {}};
    const std::string current =
        dos_paths::IsClean(cwd_.native()) ? cwd_.native() : dos_paths::Clean(cwd_).native();
    const std::optional<std::string> exact = ExactText(part, current);
    const std::optional<DosFileSystem::ParentText> parent = fs_.ResolveParentText(name, cwd_);
    if (exact && parent && parent->host_directory == *exact) exact_directory_->host = *exact;
  }
  if (exact_directory_->host.empty()) return nullptr;
  std::string& path = exact_directory_->path;
  path = exact_directory_->host;
  dos_paths::AppendName(path, *first);
  return &path;
}

const std::string* NameIdentities::FirstLookPath(std::string_view name) {
  if (!shortcuts_) return nullptr;
  // A path is no bare name: it has no first look here, and kept among them it would push
  // out the bare names asked for again and again (FILE.IDX before every lookup).
  if (!dos_paths::IsBareName(name)) return nullptr;
  for (const auto& [dos_name, host_path] : first_looks_) {
    if (dos_name == name) return host_path.empty() ? nullptr : &host_path;
  }
  if (first_looks_.size() >= kMaxFirstLooks) first_looks_.clear();
  std::string host_path;
  if (const std::optional<std::string> host_name = DosFileSystem::FirstHostName(name)) {
    host_path = dos_paths::IsClean(cwd_.native()) ? cwd_.native() : dos_paths::Clean(cwd_).native();
    dos_paths::AppendName(host_path, *host_name);
  }
  first_looks_.emplace_back(std::string(name), std::move(host_path));
  const std::string& path = first_looks_.back().second;
  return path.empty() ? nullptr : &path;
}

std::optional<FileIdentity> NameIdentities::Identify(std::string_view name) {
  struct stat st {};
  // The walk looks there first, and an entry found there is its answer: without the walk,
  // FILE.IDX is looked at afresh before every lookup at the cost of one status.
  // An archive of the scanned directory (its identity taken with its record) is one look
  // in that directory the same way.
  const std::string* first = FirstLookPath(name);
  if (first == nullptr) first = FirstLookInDirectory(name);
  if (first != nullptr) {
    switch (LookAt(AT_FDCWD, first->c_str(), st)) {
      case FirstLook::kFound:
        return FileIdentityOf(st);
      case FirstLook::kDangling:
        return std::nullopt;
      case FirstLook::kAbsent:
        break;  // the walk looks further: small letters, the directory's view
    }
  }
  return IdentityFound(fs_.ResolveText(name, cwd_, st), st);
}

std::vector<std::optional<FileIdentity>> NameIdentities::IdentifyAll(
    const std::vector<std::string>& names) {
  std::vector<std::optional<FileIdentity>> identities;
  identities.reserve(names.size());
  // Names of one directory follow one another (a group of archives of the scanned
  // directory): its host directory is resolved once, at the first of them, and each name is
  // then looked up in it alone, as resolving its whole path would at the same moment.
  std::optional<std::string> directory;
  std::optional<std::filesystem::path> host_directory;
  Fd directory_fd;
  for (const std::string& name : names) {
    const std::string_view part = DirectoryPart(name);
    if (part.empty() || name.size() == part.size()) {
      identities.push_back(Identify(name));
      continue;
    }
    if (!directory || *directory != part) {
      directory = std::string(part);
      host_directory.reset();
      directory_fd.Reset();
      if (std::optional<DosFileSystem::Parent> parent = fs_.ResolveParent(name, cwd_)) {
        host_directory = parent->host_directory;
        if (shortcuts_) {
          directory_fd.Reset(open(host_directory->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
      }
    }
    if (!host_directory) {
      identities.push_back(std::nullopt);
      continue;
    }
    const std::string_view last = std::string_view(name).substr(part.size());
    struct stat st {};
    // The lookup in the directory tries the name in capitals first, and an entry there is
    // its answer: one status through the directory's descriptor gives it.
    if (directory_fd.valid()) {
      if (const std::optional<std::string> first = DosFileSystem::FirstHostName(last)) {
        const FirstLook look = LookAt(directory_fd.get(), first->c_str(), st);
        if (look != FirstLook::kAbsent) {
          identities.push_back(look == FirstLook::kFound ? std::optional(FileIdentityOf(st))
                                                         : std::nullopt);
          continue;
        }
      }
    }
    identities.push_back(IdentityFound(fs_.ResolveText(last, *host_directory, st), st));
  }
  return identities;
}

}  // namespace quillar
