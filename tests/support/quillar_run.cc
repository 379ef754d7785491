/*
 * Runs a program as a child process in a chosen directory and environment and hands back its exit
 * status and output for tests to check. RunProgram does the work, with a Scratch directory of its
 * own for the three standard streams; RunQuillar calls it and then has CheckListingExports test
 * the listing left in the directory. The remaining functions build expected text or sort the lines
 * of an error output, where SummaryOf decides what counts as a summary line.
 */
#include "support/quillar_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/banner.h"

extern char** environ;

namespace quillar::testing {

namespace fs = std::filesystem;

namespace {

// Binary, so line ends stay as written. A file that cannot be opened reads as empty.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void MakeWritable(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  if (!fs::is_directory(root, ec) || fs::is_symlink(root, ec)) return;
  // Each directory gets its permissions before the iterator steps into it, so closed ones can be
  // entered. Links are skipped because fs::permissions would follow them and change a target
  // outside the tree.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

}  // namespace

Scratch::Scratch() {
  std::string templ = (fs::temp_directory_path() / "quillar-test-XXXXXX").string();
  // mkdtemp writes the name it chose over the X characters, hence the modifiable string.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

Scratch::~Scratch() {
  // Entries cannot be removed from a directory without write permission, so what MakeReadOnly took
  // away comes back first. Errors go into codes, as a destructor must not throw.
  MakeWritable(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void Scratch::Write(const std::string& relative, const std::string& bytes) const {
  const fs::path target = path_ / relative;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::optional<std::string> Scratch::Read(const std::string& relative) const {
  // Keeps a missing file apart from an empty one, which ReadAll alone would not.
  if (!fs::exists(path_ / relative)) return std::nullopt;
  return ReadAll(path_ / relative);
}

bool Scratch::Exists(const std::string& relative) const { return fs::exists(path_ / relative); }

void Scratch::MakeDirectory(const std::string& relative) const {
  fs::create_directories(path_ / relative);
}

void Scratch::MakeReadOnly(const std::string& relative) const {
  fs::permissions(path_ / relative,
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

RunResult RunProgram(const std::string& binary, const RunOptions& options) {
  Scratch io;
  // The child gets only what is put in here, not the whole environment of the test runner. The
  // entries of options.env come last and so win; one without a value removes the name, even one
  // set here.
  std::map<std::string, std::string> env;
  // QUILLAR_PLAIN passes through: the whole-run tests also run without the speed-ups.
  for (const char* keep :
       {"PATH", "HOME", "TZ", "ASAN_OPTIONS", "UBSAN_OPTIONS", "QUILLAR_PLAIN"}) {
    if (const char* value = std::getenv(keep)) env[keep] = value;
  }
  env["FORCE_COLOR"] = "1";
  env["LANG"] = "C";
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  // Pointers are taken only once all strings are in place, since a growing vector moves them.
  // execve needs the null at the end of both lists.
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings = {binary};
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  io.Write("stdin", options.stdin_bytes);
  const fs::path out_path = io / "stdout";
  const fs::path err_path = io / "stderr";
  const fs::path in_path = io / "stdin";

  const std::string cwd = options.cwd.empty() ? fs::current_path().string() : options.cwd.string();
  // Under a file size limit the output goes through pipes, which the limit does not cover.
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Close-on-exec shuts the spare pipe ends in the new program, while the copies dup2 makes on 1
  // and 2 stay open. So the readers see the end once the last holder of those is gone.
  if (options.file_size_limit &&
      (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = fork();
  if (pid == 0) {
    // _exit skips the exit handlers and buffered output copied from the test process. A relative
    // binary is looked up from this directory, as execve runs after the change.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int in = open(in_path.c_str(), O_RDONLY);
    int out =
        out_pipe[1] >= 0 ? out_pipe[1] : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err =
        err_pipe[1] >= 0 ? err_pipe[1] : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The stop signals as a terminal delivers them, whatever the test runner ignores.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
    if (options.file_size_limit) {
      // An ignored signal stays ignored across execve, so a write over the limit fails with EFBIG
      // instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {*options.file_size_limit, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (auto [resource, value] : {std::pair{RLIMIT_NOFILE, options.open_files_limit},
                                   std::pair{RLIMIT_AS, options.address_space_limit}}) {
      if (!value) continue;
      // The harness's own descriptors go first: the limit is the program's alone.
      if (resource == RLIMIT_NOFILE) {
        for (int fd : {in, out, err}) {
          // A descriptor of 2 or below is itself one of the standard streams and must stay open.
          // Closing waits until here because dup2 needed them all.
          if (fd > 2) close(fd);
        }
      }
      // Soft and hard limit are equal, so an ordinary program cannot raise its own again.
      const rlimit limit = {*value, *value};
      setrlimit(resource, &limit);
    }
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  RunResult result;
  std::vector<std::thread> readers;
  for (auto [ends, text] : {std::pair{out_pipe, &result.out}, std::pair{err_pipe, &result.err}}) {
    if (ends[0] < 0) continue;
    // While the parent held a writing end, read would never report the end and the join below
    // would hang.
    close(ends[1]);
    // One thread for each pipe, started before the wait: a full pipe would block the child and
    // waitpid would never return. Each appends to its own string, so no lock is needed.
    readers.emplace_back([fd = ends[0], text] {
      char buffer[4096];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text->append(buffer, n);
      close(fd);
    });
  }
  int status = 0;
  // Before waitpid, so the pid still belongs to this child even if it has already ended.
  if (pid > 0 && options.while_running) options.while_running(pid);
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    // A death by signal is told as shells do: SIGTERM, 15, gives 143.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // The threads write into result, so they must end before it is returned.
  for (std::thread& reader : readers) reader.join();
  if (readers.empty()) {
    result.out = ReadAll(out_path);
    result.err = ReadAll(err_path);
  }
  return result;
}

RunResult RunQuillar(const fs::path& cwd, std::vector<std::string> args,
                     std::map<std::string, std::optional<std::string>> env) {
  RunOptions options;
  options.args = std::move(args);
  options.cwd = cwd;
  options.env = std::move(env);
  RunResult result = RunProgram(QUILLAR_BINARY, options);
  // Follows every run, also one that failed, as long as it left a FILE.LST.
  CheckListingExports(cwd);
  return result;
}

void CheckListingExports(const fs::path& cwd) {
  std::error_code error;
  if (!fs::exists(cwd / "FILE.LST", error)) return;
  RunOptions check;
  check.args = {"python3", QUILLAR_SOURCE_DIR "/tests/support/check_exports.py", QUILEXPORT_BINARY};
  check.cwd = cwd;
  // execve does not search PATH, so env is run to find python3. A mismatch fails the test but lets
  // it go on.
  const RunResult result = RunProgram("/usr/bin/env", check);
  EXPECT_EQ(result.status, 0) << "the exports of " << (cwd / "FILE.LST").string() << ":\n"
                              << result.out << result.err;
}

namespace {

// The counts of a summary line "quillar: N entries: ..., T.T s", or nothing for another line.
std::optional<std::string> SummaryOf(const std::string& line) {
  // "quillar: 3 entries: 2 new, 1 old, 0.4 s" gives "3 entries: 2 new, 1 old". The number must
  // follow the prefix at once, and the last ", " is the cut, since the counts can hold commas
  // themselves.
  const std::string prefix = "quillar: ";
  if (!line.starts_with(prefix) || !line.ends_with(" s")) return std::nullopt;
  const std::size_t digits = line.find_first_not_of("0123456789", prefix.size());
  if (digits == prefix.size() || digits == std::string::npos) return std::nullopt;
  if (line.compare(digits, 8, " entry: ") != 0 && line.compare(digits, 10, " entries: ") != 0) {
    return std::nullopt;
  }
  const std::size_t time = line.rfind(", ");
  if (time == std::string::npos) return std::nullopt;
  return line.substr(prefix.size(), time - prefix.size());
}

}  // namespace

std::string FailureReports(const std::string& err) {
  std::string kept;
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    // Anything not recognised is kept, blank lines too, so an unexpected message shows up in a
    // comparison. Each kept line gets a "\n" even if the last had none.
    if (line.starts_with("quillar: warning: ") || SummaryOf(line)) continue;
    kept += line + "\n";
  }
  return kept;
}

std::string SummaryCounts(const std::string& err) {
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    // The first summary line wins; without one the result is empty.
    if (std::optional<std::string> counts = SummaryOf(line)) return *counts;
  }
  return "";
}

void Sh(const std::string& command) {
  const int status = std::system(command.c_str());
  // Ends only this function: the calling test goes on unless it checks for a fatal failure itself.
  // The value is a wait status, so an exit code of 1 shows as 256.
  ASSERT_EQ(status, 0) << command;
}

std::string QuilConfig::Text() const {
  std::string text;
  // The order here is the order of lines in the text. An empty setting still gives its line, so
  // those after it keep their places.
  for (const std::string* line : {&TESTARC, &NODESC, &BADDIR, &NODESCDIR, &DUPCHECK, &DIRSWITCH,
                                  &MAXDIZ, &COPYMODE, &COPYDIR}) {
    text += *line + "\r\n";
  }
  return text;
}

std::string Colour(int foreground, int background) {
  // DOS and ANSI swap the bits for red and blue, so DOS 1, blue, is ANSI 4. Colour(14, 0) takes
  // entry 6, which is 3, and gives "93;40". The foreground must be 0 to 15 and the background 0 to
  // 7, as the table is read unchecked.
  static constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = foreground < 8 ? 30 + kAnsi[foreground] : 90 + kAnsi[foreground - 8];
  return "\x1b[" + std::to_string(fg) + ";" + std::to_string(40 + kAnsi[background]) + "m";
}

std::string BannerText() { return Banner(&Colour) + "\n" + Colour(14, 0) + "Reading QUIL.CFG\n"; }

}  // namespace quillar::testing
