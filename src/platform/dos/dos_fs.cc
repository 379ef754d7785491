#include "platform/dos/dos_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dos/ascii.h"
#include "platform/dos/dos_dir_view.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/held_files.h"
#include "platform/interfaces/speedups.h"
#include "platform/process/fd.h"

namespace quillar {

namespace fs = std::filesystem;

namespace dos_paths {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Most paths here are clean already, and normalising one costs more than a lookup.
bool IsClean(const std::string& text) {
  if (text.empty() || text.front() != '/') return false;
  if (text.size() == 1) return true;
  if (text.back() == '/') return false;
  for (std::size_t slash = 0; slash != std::string::npos; slash = text.find('/', slash + 1)) {
    const std::size_t next = text.find('/', slash + 1);
    const std::size_t length = (next == std::string::npos ? text.size() : next) - slash - 1;
    if (length == 0) return false;
    if (text[slash + 1] == '.' && (length == 1 || (length == 2 && text[slash + 2] == '.'))) {
      return false;
    }
  }
  return true;
}

fs::path Clean(const fs::path& path) {
  if (IsClean(path.native())) return path;
  std::error_code ec;
  fs::path out = fs::absolute(path, ec);
  if (ec) out = path;
  out = out.lexically_normal();
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

bool IsDirectory(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace dos_paths

namespace {

using dos_paths::Clean;
using dos_paths::IsClean;

// The clean form of a host path without a copy when it is clean already (most are):
// a copy of a path object copies each of its pieces.
const fs::path& CleanRef(const fs::path& path, fs::path& storage) {
  if (IsClean(path.native())) return path;
  storage = Clean(path);
  return storage;
}

// True when `path` is `root` or lies below it (both clean).
bool IsUnder(std::string_view p, const fs::path& root) {
  const std::string& r = root.native();
  if (r == "/") return !p.empty() && p.front() == '/';
  return p.compare(0, r.size(), r) == 0 && (p.size() == r.size() || p[r.size()] == '/');
}

// Whether an entry exists; its own status (a link not followed) goes to `found` when given.
bool EntryExists(const fs::path& path, struct stat* found = nullptr) {
  struct stat st;
  if (lstat(path.c_str(), found != nullptr ? found : &st) != 0) return false;
  return true;
}

int LetterCount(std::string_view name) {
  int letters = 0;
  for (char c : name) {
    if (IsAsciiLetter(c)) ++letters;
  }
  return letters;
}

DosDirEntry EntryFromStatus(const struct stat& st, const std::string& dos_name,
                            const std::string& host_name) {
  DosDirEntry entry;
  entry.name = dos_name;
  entry.host_name = host_name;
  entry.hidden = !host_name.empty() && host_name.front() == '.';
  entry.is_directory = S_ISDIR(st.st_mode);
  entry.is_regular = S_ISREG(st.st_mode);
  entry.read_only = (st.st_mode & S_IWUSR) == 0;
  entry.size = entry.is_regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  entry.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return entry;
}

// `stat_path` is the entry's path relative to `dir_fd`.
DosDirEntry MakeEntry(int dir_fd, const std::string& stat_path, const std::string& dos_name,
                      const std::string& host_name) {
  struct stat st;
  // A dangling symbolic link is listed, as neither a file nor a directory.
  if (fstatat(dir_fd, stat_path.c_str(), &st, 0) != 0 &&
      fstatat(dir_fd, stat_path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    DosDirEntry entry;
    entry.name = dos_name;
    entry.host_name = host_name;
    entry.hidden = !host_name.empty() && host_name.front() == '.';
    return entry;
  }
  return EntryFromStatus(st, dos_name, host_name);
}

}  // namespace

DosFileSystem::DosFileSystem(std::map<char, fs::path> drives, bool shortcuts, HeldFiles* held_files)
    : shortcuts_(shortcuts),
      held_files_(held_files),
      cache_(std::make_shared<dos_view::DirectoryViewCache>(shortcuts)),
      exact_directories_(std::make_shared<dos_view::KnownDirectories>(shortcuts)),
      viewed_directories_(std::make_shared<dos_view::KnownDirectories>(shortcuts)) {
  for (auto& [letter, root] : drives) drives_[ToUpperAscii(letter)] = Clean(root);
  if (drives_.count('C') == 0) drives_['C'] = fs::path("/");
  // The current directory comes without symbolic links; a drive may be set through one.
  for (const auto& [letter, root] : drives_) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(root, ec);
    if (!ec && resolved != root) resolved_drives_[letter] = Clean(resolved);
  }
}

std::optional<DosFileSystem::DriveMatch> DosFileSystem::DriveOf(std::string_view path) const {
  std::optional<DriveMatch> best;
  for (const auto* drives : {&drives_, &resolved_drives_}) {
    for (const auto& [letter, root] : *drives) {
      if (!IsUnder(path, root)) continue;
      if (!best || root.native().size() > best->root->native().size()) {
        best = DriveMatch{letter, &root};
      }
    }
  }
  return best;
}

const fs::path* DosFileSystem::DriveRootOf(char letter) const {
  auto it = drives_.find(ToUpperAscii(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

std::optional<fs::path> DosFileSystem::DriveRoot(char letter) const {
  if (const fs::path* root = DriveRootOf(letter)) return *root;
  return std::nullopt;
}

std::optional<std::string> DosFileSystem::LookUp(const std::string& dir, const std::string& name,
                                                 bool full_view, struct stat* found) const {
  if (found != nullptr) found->st_mode = 0;
  // Every name in the view is a DOS name; nothing else can match.
  if (!IsDosName(name)) return std::nullopt;
  if (held_files_ != nullptr && HeldFiles::IsWorkName(name) && !held_files_->empty()) {
    HeldFiles& work = *held_files_;
    // As text: a path object would be taken apart for every look at a work name.
    std::string path = dir;
    dos_paths::AppendName(path, name);
    if (const auto held = work.Find(std::string_view(path))) {
      if (work.aware()) {
        if (found != nullptr) {
          *found = {};
          found->st_mode = S_IFREG | 0644;
          found->st_size = static_cast<off_t>(held->data.size());
        }
        return name;
      }
      // Code that looks on the disk finds the file there.
      work.WriteOut(path);
    }
  }
  if (!full_view) {
    // The capitals keep their name against any twin; small letters against all but capitals.
    // The candidates are plain texts: a path object would be taken apart for each.
    std::string candidate = dir;
    dos_paths::AppendName(candidate, name);
    const std::size_t base = candidate.size() - name.size();
    struct stat st;
    if (lstat(candidate.c_str(), found != nullptr ? found : &st) == 0) return name;
    const std::string lower = ToLowerAscii(name);
    candidate.replace(base, std::string::npos, lower);
    if (lower != name && lstat(candidate.c_str(), found != nullptr ? found : &st) == 0) {
      return lower;
    }
    // Without "~" the name is no alias; with fewer than two letters there is no mixed case.
    if (name.find('~') == std::string::npos && LetterCount(name) < 2) return std::nullopt;
  }
  const auto view = cache_->Get(dir);
  if (view == nullptr) return std::nullopt;
  const auto found_at = view->FindDos(name);
  if (!found_at) return std::nullopt;
  return std::string(view->HostName(*found_at));
}

std::string DosFileSystem::DosNameOf(const fs::path& host_directory,
                                     std::string_view host_name) const {
  fs::path cleaned;
  const fs::path& dir = CleanRef(host_directory, cleaned);
  if (IsDosName(host_name)) {
    const std::string upper = ToUpperAscii(host_name);
    if (host_name == upper) return upper;
    if (host_name == ToLowerAscii(host_name) && !EntryExists(dir / upper)) return upper;
  }
  const auto view = cache_->Get(dir);
  if (view != nullptr) {
    if (const auto at = view->FindHost(host_name)) return std::string(view->DosName(*at));
  }
  return DosNameFor(host_name);
}

std::vector<DosDirEntry> DosFileSystem::List(const fs::path& host_directory,
                                             std::string_view pattern) const {
  std::vector<DosDirEntry> out;
  ForEachEntry(host_directory, pattern, [&out](const DosDirEntry& entry) { out.push_back(entry); });
  return out;
}

void DosFileSystem::ForEachEntry(
    const fs::path& host_directory, std::string_view pattern,
    const std::function<void(const DosDirEntry&)>& take,
    const std::function<void(std::size_t entries, std::size_t name_bytes)>& expect) const {
  fs::path cleaned;
  const fs::path& dir = CleanRef(host_directory, cleaned);
  if (held_files_ != nullptr && !held_files_->empty()) held_files_->WriteOutDirectory(dir);
  const auto view = cache_->Get(dir);
  if (view == nullptr) return;
  const Fd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return;
  if (expect) expect(view->size(), view->name_bytes());
  // The view is in the order of the DOS names already.
  for (std::size_t i = 0; i < view->size(); ++i) {
    const std::string_view dos_name = view->DosName(i);
    if (!pattern.empty() && !MatchesDosPattern(pattern, dos_name)) continue;
    const std::string host_name(view->HostName(i));
    take(MakeEntry(dir_fd.get(), host_name, std::string(dos_name), host_name));
  }
}

dos_view::NameSelection DosFileSystem::HostNamesMatching(const fs::path& host_directory,
                                                         std::string_view pattern) const {
  fs::path cleaned;
  const fs::path& dir = CleanRef(host_directory, cleaned);
  const auto view = cache_->Get(dir);
  if (view == nullptr) return {};
  // The view is in the order of the DOS names already; its names are not copied. They are
  // counted first, so that the positions are made at their size.
  std::size_t count = 0;
  for (std::size_t i = 0; i < view->size(); ++i) {
    if (MatchesDosPattern(pattern, view->DosName(i))) ++count;
  }
  std::vector<std::uint32_t> positions;
  positions.reserve(count);
  for (std::size_t i = 0; i < view->size(); ++i) {
    if (MatchesDosPattern(pattern, view->DosName(i))) {
      positions.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return dos_view::NameSelection(view, std::move(positions));
}

std::optional<DosDirEntry> DosFileSystem::Find(const fs::path& host_directory,
                                               std::string_view dos_name) const {
  fs::path cleaned;
  const fs::path& dir = CleanRef(host_directory, cleaned);
  const std::string name = NormaliseDosName(dos_name);
  struct stat found;
  const auto host = LookUp(dir.native(), name, false, &found);
  if (!host) return std::nullopt;
  // The quick look already has the status of anything but a link.
  if (found.st_mode != 0 && !S_ISLNK(found.st_mode)) return EntryFromStatus(found, name, *host);
  return MakeEntry(AT_FDCWD, (dir / *host).string(), name, *host);
}

fs::path DosFileSystem::HostPathFor(const fs::path& host_directory,
                                    std::string_view dos_name) const {
  fs::path cleaned;
  const fs::path& dir = CleanRef(host_directory, cleaned);
  return dir / HostNameFor(dir.native(), dos_name);
}

std::string DosFileSystem::HostNameFor(const std::string& host_directory,
                                       std::string_view dos_name) const {
  std::string name = NormaliseDosName(dos_name);
  if (std::optional<std::string> host = LookUp(host_directory, name, false)) return *host;
  return name;
}

std::optional<fs::path> DosFileSystem::FreeHostPathFor(const fs::path& host_directory,
                                                       std::string_view dos_name) const {
  fs::path cleaned;
  const fs::path& dir = CleanRef(host_directory, cleaned);
  std::string name = NormaliseDosName(dos_name);
  if (!IsDosName(name)) return std::nullopt;
  const auto view = cache_->GetIfCurrent(dir.native());
  if (!view || !view->writable || view->names->FindDos(name)) return std::nullopt;
  return dir / name;
}

std::string DosFileSystem::ToDos(const fs::path& host_path) const {
  const fs::path path = Clean(host_path);
  const auto drive = DriveOf(path.native());
  std::string out = std::string(1, drive ? drive->letter : 'C') + ":\\";
  fs::path directory = drive ? *drive->root : fs::path("/");
  bool first = true;
  for (const auto& part : path.lexically_relative(directory)) {
    const std::string component = part.string();
    if (component.empty() || component == ".") continue;
    if (!first) out += '\\';
    out += DosNameOf(directory, component);
    directory /= part;
    first = false;
  }
  return out;
}

}  // namespace quillar
