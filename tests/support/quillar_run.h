#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillar::testing {

/// A scratch directory under the system temp dir, removed with everything in it (read-only
/// files included) when the object goes.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }
  /// Writes a file (parents created).
  void Write(const std::string& relative, const std::string& bytes) const;
  /// The bytes of a file; nothing when it does not exist.
  std::optional<std::string> Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDirectory(const std::string& relative) const;
  /// Removes the owner's write bit (the DOS read-only attribute).
  void MakeReadOnly(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

/// What a program run gave.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

/// How to run a program: its arguments, its current directory, and environment settings on
/// top of a clean environment (PATH, HOME and TZ kept; FORCE_COLOR=1 and LANG=C unless set
/// here; a value of nothing removes a variable).
struct RunOptions {
  std::vector<std::string> args;
  std::filesystem::path cwd;
  std::map<std::string, std::optional<std::string>> env;
  std::string stdin_bytes;
  /// The file size limit of the program (RLIMIT_FSIZE, SIGXFSZ ignored): a write past it
  /// fails with EFBIG, as a full disk fails with ENOSPC.
  std::optional<unsigned long> file_size_limit;
  /// The most descriptors the program may have open (RLIMIT_NOFILE), and the most bytes of
  /// address space it may map (RLIMIT_AS).
  std::optional<unsigned long> open_files_limit;
  std::optional<unsigned long> address_space_limit;
  /// Called with the program's process id while it runs (to signal it, for example).
  std::function<void(int pid)> while_running;
};

/// Runs a program to its end and collects its output.
RunResult RunProgram(const std::string& binary, const RunOptions& options);
/// Runs build/quillar in `cwd` with the arguments, then checks the exports of the FILE.LST it
/// leaves (`CheckListingExports`).
RunResult RunQuillar(const std::filesystem::path& cwd, std::vector<std::string> args,
                     std::map<std::string, std::optional<std::string>> env = {});
/// Exports the FILE.LST of `cwd`, when there is one, in every format of build/quilexport and
/// fails the test when an export does not hold the records of the file (every whole run
/// checks its listing this way).
void CheckListingExports(const std::filesystem::path& cwd);
/// The failure reports on a run's standard error: its lines without the warnings
/// ("quillar: warning: ...") and the closing summary.
std::string FailureReports(const std::string& err);
/// The closing summary's counts ("2 entries: ... 0 failures, 0 warnings"), without "quillar: " and
/// the time taken; empty when standard error holds none.
std::string SummaryCounts(const std::string& err);

/// Runs a shell command line with /bin/sh (for zip, arj, touch in fixtures); fails the test
/// when it exits non-zero.
void Sh(const std::string& command);

/// The nine lines of QUIL.CFG, each with its CR LF.
struct QuilConfig {
  std::string TESTARC = "Y";
  std::string NODESC = "N";
  std::string BADDIR = "BAD";
  std::string NODESCDIR = "NODESC";
  std::string DUPCHECK = "N";
  std::string DIRSWITCH = "ON";
  std::string MAXDIZ = "10";
  std::string COPYMODE = "N";
  std::string COPYDIR = "COPY";
  std::string Text() const;
};

/// The escape sequence the console writes for PC colours fg on bg.
std::string Colour(int foreground, int background);
/// The colour reset written at the end of a run.
inline constexpr const char* kReset = "\x1b[0m";

/// The console of a run from the banner to "Reading QUIL.CFG" and its empty line, in colour.
std::string BannerText();

}  // namespace quillar::testing
