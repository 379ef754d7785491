#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/directory_names.h"

struct stat;

namespace quillar {

class HeldFiles;

namespace dos_view {
class DirectoryViewCache;
class KnownDirectories;
}  // namespace dos_view

/// One entry of a host directory as DOS sees it.
struct DosDirEntry {
  std::string name;       ///< the DOS name shown and matched ("FILE.LST", or an alias "BBK3F2~7")
  std::string host_name;  ///< the host file name
  bool is_directory = false;  ///< a directory, also through a symbolic link
  bool is_regular = false;    ///< a regular file, also through a symbolic link (not a device)
  bool read_only = false;     ///< the owner's write bit is missing
  bool hidden = false;        ///< the host name starts with "."; DEL and wildcards skip it
  std::uint64_t size = 0;
  std::int64_t modified = 0;  ///< seconds since the epoch
};

/// Host directories seen as DOS directories: drive letters, "\" or "/" separators,
/// names matched without regard to case, aliases for host names that are not DOS names.
/// Drive X: is the host directory named by QUILLAR_DRIVE_X; C: is "/" unless set; the current
/// drive is C:. All host paths it returns are absolute.
///
/// Names in a directory: a host name that is a DOS name is shown upper-cased; any other gets
/// its alias (`DosAlias`). Host names that are the same DOS name but for case (twins) show
/// one of them under that name and give the others aliases: the all-upper-case one keeps the
/// name, else the all-lower-case one, else the one first in byte order ("Readme" before
/// "rEADME"). Aliases avoid every name shown plainly; two host names with the same alias are
/// told apart in byte order of the host names, the later one taking its next attempt. So an
/// alias changes only when an added file collides with it on the whole hash.
///
/// Looking names up is fast: a DOS name is first tried as the host name in capitals and in
/// small letters; only an alias or a mixed-case host name needs the directory's full view,
/// which is cached per directory and rebuilt only when the directory changed.
class DosFileSystem {
 public:
  /// The host directory of each drive letter (as the settings give them); C: is "/" unless
  /// given. With `shortcuts` (the run's, as its main decided) it keeps views of directories
  /// and the directories its walks reached; without, it asks the host every time.
  /// `held_files`: the run's work files held in memory, which every lookup through this view
  /// takes into account; null: nothing is held.
  explicit DosFileSystem(std::map<char, std::filesystem::path> drives, bool shortcuts = true,
                         HeldFiles* held_files = nullptr);

  /// The run's work files held in memory; null when nothing is held.
  HeldFiles* held_files() const { return held_files_; }

  /// The DOS view of a host directory, sorted by DOS name, without "." and "..", hidden
  /// entries included (flagged). With a pattern, only the entries whose DOS name matches it
  /// (`MatchesDosPattern`); only those are looked at on the host. Empty when it cannot be read.
  std::vector<DosDirEntry> List(const std::filesystem::path& host_directory,
                                std::string_view pattern = {}) const;
  /// As `List`, each entry handed to `take` as it is looked at instead of kept: for a
  /// listing that keeps less of each of tens of thousands. `expect`, when given, first hears
  /// how many entries may come at most, and the bytes of their DOS names and of their host
  /// names spelled otherwise (`DirectoryNames::name_bytes`), so that room is made at once.
  void ForEachEntry(
      const std::filesystem::path& host_directory, std::string_view pattern,
      const std::function<void(const DosDirEntry&)>& take,
      const std::function<void(std::size_t entries, std::size_t name_bytes)>& expect = {}) const;

  /// The host names of the entries whose DOS name matches `pattern`, in DOS name order,
  /// without looking at the entries themselves (hidden ones included). Empty when the
  /// directory cannot be read.
  dos_view::NameSelection HostNamesMatching(const std::filesystem::path& host_directory,
                                            std::string_view pattern) const;

  /// The entry of a host directory that a DOS name (no wildcards) names; nothing when none.
  std::optional<DosDirEntry> Find(const std::filesystem::path& host_directory,
                                  std::string_view dos_name) const;

  /// The host path of an existing file or directory named by a DOS path, relative paths taken
  /// against `cwd` (a host directory). Nothing when a component does not resolve.
  std::optional<std::filesystem::path> Resolve(std::string_view dos_path,
                                               const std::filesystem::path& cwd) const;
  /// The same; `status` receives the own status (a link not followed) of the entry found,
  /// taken on the way, or a zero `st_mode` when the way did not give it: the caller asks
  /// the host only then.
  std::optional<std::filesystem::path> Resolve(std::string_view dos_path,
                                               const std::filesystem::path& cwd,
                                               struct ::stat& status) const;
  /// As `Resolve` with `status`, the host path as text: for a caller that only hands it to
  /// the host, a path object would be built and taken apart for nothing.
  std::optional<std::string> ResolveText(std::string_view dos_path,
                                         const std::filesystem::path& cwd,
                                         struct ::stat& status) const;

  /// The host name under which a lookup of a bare DOS name looks first in its directory
  /// (the name in capitals), when an entry found there is the lookup's whole answer, so that
  /// `Resolve` gives that entry too. Nothing for a path with a directory or drive part and
  /// for a name looked up another way (no DOS name, ".", "..", a work file that may be held).
  static std::optional<std::string> FirstHostName(std::string_view dos_name);

  /// A DOS path cut into the host directory that holds its last component and that
  /// component as a normalised DOS name (may hold wildcards; empty when the path ends in a
  /// separator or names a drive root). Nothing when the directory part does not resolve.
  struct Parent {
    std::filesystem::path host_directory;
    std::string name;
  };
  std::optional<Parent> ResolveParent(std::string_view dos_path,
                                      const std::filesystem::path& cwd) const;
  /// As `ResolveParent`, the host directory as text.
  struct ParentText {
    std::string host_directory;
    std::string name;
  };
  std::optional<ParentText> ResolveParentText(std::string_view dos_path,
                                              const std::filesystem::path& cwd) const;

  /// The host path under which a DOS name is created in a host directory: the existing entry
  /// it matches, else the name itself in capitals.
  std::filesystem::path HostPathFor(const std::filesystem::path& host_directory,
                                    std::string_view dos_name) const;
  /// As `HostPathFor` in a clean host directory given as text: the host name under which the
  /// DOS name is found or created there.
  std::string HostNameFor(const std::string& host_directory, std::string_view dos_name) const;

  /// Where a new file of a DOS name goes in a host directory, when one look at the directory
  /// shows its kept view current, without an entry of that name in any spelling, and the
  /// directory may be written into. Nothing when that is not known at once (no current view,
  /// an entry of that name, a directory not to be written into, the run's shortcuts off):
  /// the caller looks the usual way. Files held in memory are the caller's to look for.
  std::optional<std::filesystem::path> FreeHostPathFor(const std::filesystem::path& host_directory,
                                                       std::string_view dos_name) const;

  /// The DOS form of an absolute host path: the drive whose directory holds it (the longest
  /// such), else C:; "\" separators; each component as its DOS name or alias.
  std::string ToDos(const std::filesystem::path& host_path) const;

  /// The DOS name of one host entry of a host directory (its name or its alias in the view).
  std::string DosNameOf(const std::filesystem::path& host_directory,
                        std::string_view host_name) const;

  /// The host directory of a drive letter; nothing for a drive that is not set.
  std::optional<std::filesystem::path> DriveRoot(char letter) const;

 private:
  /// The host name that a normalised DOS name names in a directory; `full_view` skips the
  /// quick tries of the host name (tests compare both ways). `found`, when given, receives
  /// the entry's own status (not followed through a link) when a quick try found it, and a
  /// zero `st_mode` when the answer came from the view.
  std::optional<std::string> LookUp(const std::string& dir, const std::string& name, bool full_view,
                                    struct ::stat* found = nullptr) const;
  std::optional<std::string> Walk(std::string_view dos_path, const std::filesystem::path& cwd,
                                  std::string* last, struct ::stat* last_status = nullptr) const;
  /// One walk; `known_ok` lets it pass directories reached before (by their exact name, or
  /// by another spelling through a current view). `used_known` is set when it did.
  std::optional<std::string> WalkOnce(std::string_view dos_path, const std::filesystem::path& cwd,
                                      std::string* last, struct ::stat* last_status, bool known_ok,
                                      bool& used_known) const;
  /// Where a walk starts: the host directory its first component is looked up in, the root
  /// that ".." stops at, and the path after its drive. Nothing for a drive that is not set.
  struct WalkStart {
    std::string_view base;
    std::string_view root;
    std::string_view rest;
  };
  std::optional<WalkStart> StartOf(std::string_view dos_path, std::string_view current_dir) const;
  /// One component of a walk: `name` looked up in the host directory `current`, which then
  /// names what was found. The one lookup behind which the caches sit: with `passable` (a
  /// directory on the way) the known ways may answer first (`KnownWay`), else the directory's
  /// quick tries and view (`LookUp`), held work files included. `directory`: it must be a
  /// directory. `status`, when given, receives the entry's own status when a look at the
  /// host gave it. False when nothing of that name is there.
  bool StepInto(std::string& current, const std::string& name, bool passable, bool directory,
                struct ::stat* status, bool& used_known) const;
  /// What the known ways say of a directory on the way without a look at it: passed (reached
  /// before by its exact name, or by another spelling through the parent's current view;
  /// `current` then names it), missing from that view, or unknown (`current` unchanged).
  /// `used_known` is set when they answered.
  enum class KnownStep { kPassed, kMissing, kUnknown };
  KnownStep KnownWay(std::string& current, const std::string& name, bool& used_known) const;
  /// The drive whose directory holds a clean absolute path (the longest), and the form of
  /// its directory that holds it (as set, or with symbolic links resolved).
  struct DriveMatch {
    char letter;
    const std::filesystem::path* root;  ///< in the drive tables: lives as long as this
  };
  std::optional<DriveMatch> DriveOf(std::string_view path) const;
  /// The host directory of a drive letter, in the drive table; null when not set.
  const std::filesystem::path* DriveRootOf(char letter) const;
  friend class DosFileSystemTestPeer;

  std::map<char, std::filesystem::path> drives_;
  std::map<char, std::filesystem::path> resolved_drives_;  ///< with symbolic links resolved
  /// Shared by copies: the views depend only on the host directories.
  bool shortcuts_;
  HeldFiles* held_files_;
  std::shared_ptr<dos_view::DirectoryViewCache> cache_;
  /// Directories reached by their exact name, which keeps them against any twin.
  std::shared_ptr<dos_view::KnownDirectories> exact_directories_;
  /// Directories reached through their parent's current view by another spelling.
  std::shared_ptr<dos_view::KnownDirectories> viewed_directories_;
};

}  // namespace quillar
