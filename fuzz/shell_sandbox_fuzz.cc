// The interpreter's file commands in a sandbox: each input becomes a few command lines (COPY,
// MOVE, DEL, REN, MD, RD, CD, DIR, IF, FOR, redirections, wildcards, long names and their
// aliases) run through the real interpreter on a scratch tree that is drive X: and drive C:
// (QUILLAR_DRIVE_X and QUILLAR_DRIVE_C; no other drive is set).
// After every line: nothing outside the tree changed, the interpreter's directory is inside
// it, and no file was overwritten: every file is still there with its bytes (where it was, or
// moved or renamed whole) unless the line deletes; a hidden or read-only file is never lost.
// Redirected output goes only to OUT.TXT and LOG.TXT, whose contents are not followed.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos/dos_fs.h"
#include "platform/dos/dos_names.h"
#include "platform/interfaces/output_sink.h"
#include "platform/interfaces/settings.h"
#include "platform/shell/command_line.h"
#include "platform/shell/shell.h"

namespace fs = std::filesystem;
using namespace quillar;

extern char** environ;

namespace {

struct Discard : OutputSink {
  void Write(std::string_view) override {}
};

// The files of the tree at the start of every input: host name → content. Contents are all
// different, so a content names its file wherever it goes.
const std::map<std::string, std::string>& StartFiles() {
  static const std::map<std::string, std::string> files = {
      {"A.ZIP", "archive a"},
      {"B.ARJ", "archive b"},
      {"long name.zip", "archive with a long name"},
      {"Mixed.Txt", "mixed case"},
      {"readme", "small letters"},
      {"x.y.z", "two points"},
      {".hidden", "hidden file"},
      {"RO.ZIP", "read-only archive"},
      {"SUB/C.ZIP", "archive c"},
      {"SUB/DEEP/E.ZIP", "archive e"},
      {"Long Dir/D.ZIP", "archive d"},
      {"Long Dir/another long.arj", "archive f"},
  };
  return files;
}

bool IsFollowed(const fs::path& path) {
  const std::string name = ToUpperAscii(path.filename().string());
  return name != "OUT.TXT" && name != "LOG.TXT";
}

bool IsProtected(const std::string& host_name) {
  return host_name == ".hidden" || host_name == "RO.ZIP";
}

// Every regular file below `root`: path → content.
std::map<fs::path, std::string> Snapshot(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_symlink()) FUZZ_CHECK(!"the interpreter made a symbolic link");
    if (it->is_regular_file()) files[it->path()] = fuzz::ReadFile(it->path());
  }
  return files;
}

bool Inside(const fs::path& path, const fs::path& root) {
  const fs::path clean = fs::weakly_canonical(path);
  auto [end, ignored] = std::mismatch(root.begin(), root.end(), clean.begin(), clean.end());
  return end == root.end();
}

struct File {
  fs::path path;
  std::string content;
};

// Every regular file below `root` by its inode.
std::map<ino_t, File> Files(const fs::path& root) {
  std::map<ino_t, File> files;
  for (const auto& [path, content] : Snapshot(root)) {
    struct stat st {};
    FUZZ_CHECK(::lstat(path.c_str(), &st) == 0);
    files[st.st_ino] = {path, content};
  }
  return files;
}

struct Sandbox {
  fs::path base;     // holds the tree and the files beside it
  fs::path root;     // drive C: and drive X:
  fs::path outside;  // must never change
  fs::path started;  // the process's own directory
  std::map<fs::path, std::string> outside_files;

  Sandbox() {
    base = fs::canonical(fuzz::ScratchDirectory());
    // Two empty levels above the tree: a path that climbs out of it lands where it shows.
    root = base / "up2" / "up1" / "root";
    outside = base / "outside";
    started = fs::current_path();
    fs::create_directories(outside / "inner");
    fuzz::WriteFile(outside / "KEEP.ZIP", "outside archive");
    fuzz::WriteFile(outside / "inner" / "A.ZIP", "outside inner archive");
    outside_files = Snapshot(outside);
    // The tree is drive X: and drive C: (which is "/" unless set); no other drive exists.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      ::unsetenv((std::string("QUILLAR_DRIVE_") + letter).c_str());
    }
    ::setenv("QUILLAR_DRIVE_X", root.c_str(), 1);
    ::setenv("QUILLAR_DRIVE_C", root.c_str(), 1);
    // Host programs are never run: nothing on the search path.
    ::setenv("PATH", (base / "no-programs").c_str(), 1);
    fs::create_directories(base / "no-programs");
    ::unsetenv("COMSPEC");
  }

  void Reset() const {
    if (fs::exists(root)) {
      // Read-only bits and all: the tree is the harness's own.
      for (auto& entry : fs::recursive_directory_iterator(root)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
      }
      fs::remove_all(root);
    }
    for (const auto& [name, content] : StartFiles()) {
      fs::create_directories((root / name).parent_path());
      fuzz::WriteFile(root / name, content);
    }
    fs::permissions(root / "RO.ZIP", fs::perms::owner_write, fs::perm_options::remove);
  }

  void CheckOutside() const {
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(base)) {
      beside.insert(entry.path().filename().string());
    }
    FUZZ_CHECK((beside == std::set<std::string>{"up2", "outside", "no-programs"}));
    for (const fs::path& level : {base / "up2", base / "up2" / "up1"}) {
      auto entries = fs::directory_iterator(level);
      FUZZ_CHECK(std::distance(entries, fs::directory_iterator()) == 1);
    }
    FUZZ_CHECK(fs::is_directory(root));
    FUZZ_CHECK(fs::is_empty(base / "no-programs"));
    FUZZ_CHECK(Snapshot(outside) == outside_files);
    FUZZ_CHECK(fs::current_path() == started);
  }
};

const Sandbox& TheSandbox() {
  static const Sandbox sandbox;
  return sandbox;
}

// The names a command line is made of: plain, long (by alias), wild, paths within the
// tree and paths that try to climb out of it.
std::vector<std::string> Names() {
  std::vector<std::string> names = {
      "A.ZIP",
      "B.ARJ",
      "C.ZIP",
      "D.ZIP",
      "E.ZIP",
      "RO.ZIP",
      "NEW.ZIP",
      "MIXED.TXT",
      "README",
      "*.ZIP",
      "*.*",
      "?.ZIP",
      "A*.*",
      "*.ARJ",
      "SUB",
      "SUB\\C.ZIP",
      "SUB\\DEEP",
      "SUB\\*.*",
      "X:\\SUB",
      "C:\\SUB",
      "\\SUB",
      "..",
      ".",
      "X:\\",
      "C:\\",
      "\\",
      "SUB\\..",
      "..\\..",
      "..\\..\\..",
      "\\..\\OUTSIDE",
      "..\\..\\..\\OUTSIDE\\KEEP.ZIP",
      "..\\UP1",
      "C:..",
      "NEWDIR",
      "NEWDIR\\X.ZIP",
      "/SUB/C.ZIP",
      ".HIDDEN",
      "OUT.TXT",
      "LOG.TXT",
      "D:\\",
      "NUL",
      "CON",
  };
  for (const char* host : {"long name.zip", "Long Dir", "x.y.z", "another long.arj"}) {
    names.push_back(DosNameFor(host));
  }
  names.push_back(DosNameFor("Long Dir") + "\\" + DosNameFor("another long.arj"));
  names.push_back(DosNameFor("Long Dir") + "\\*.*");
  return names;
}

std::string Name(FuzzedDataProvider& input) {
  static const std::vector<std::string> names = Names();
  if (input.ConsumeIntegralInRange(0, 15) == 0) {
    // Now and then a name of the fuzzer's own, kept to one word of the command line.
    std::string own = input.ConsumeRandomLengthString(12);
    std::string word;
    for (char c : own) {
      if (c > ' ' && c != '|' && c != '<' && c != '>' && c != '%' && c != 127) word += c;
    }
    if (!word.empty()) return word;
  }
  return names[input.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
}

std::string Command(FuzzedDataProvider& input, int depth = 0) {
  switch (input.ConsumeIntegralInRange(0, depth < 1 ? 11 : 8)) {
    case 0:
      return "COPY " + Name(input) + " " + Name(input);
    case 1:
      return "MOVE " + Name(input) + " " + Name(input);
    case 2:
      return (input.ConsumeBool() ? "DEL " : "ERASE ") + Name(input);
    case 3:
      return (input.ConsumeBool() ? "REN " : "RENAME ") + Name(input) + " " + Name(input);
    case 4:
      return (input.ConsumeBool() ? "MD " : "MKDIR ") + Name(input);
    case 5:
      return (input.ConsumeBool() ? "RD " : "RMDIR ") + Name(input);
    case 6:
      return (input.ConsumeBool() ? "CD " : "CHDIR ") + Name(input);
    case 7: {
      static const char* switches[] = {"", " /W", " /B", " /A", " /ON", " /OD", " /S", " /P"};
      return "DIR " + Name(input) + input.PickValueInArray(switches);
    }
    case 8:
      return "COPY " + Name(input) + "+" + Name(input) + " " + Name(input);
    case 9:
      return std::string("IF ") + (input.ConsumeBool() ? "NOT " : "") + "EXIST " + Name(input) +
             " " + Command(input, depth + 1);
    case 10:
      return "IF " + Name(input) + "==" + Name(input) + " " + Command(input, depth + 1);
    default: {
      std::string set;
      const int count = input.ConsumeIntegralInRange(1, 3);
      for (int i = 0; i < count; ++i) set += (i ? " " : "") + Name(input);
      std::string body = Command(input, depth + 1);
      // The body uses the variable where a name stood, now and then.
      const std::size_t space = body.rfind(' ');
      if (space != std::string::npos && input.ConsumeBool()) body = body.substr(0, space) + " %F";
      return "FOR %F IN (" + set + ") DO " + body;
    }
  }
}

std::string Line(FuzzedDataProvider& input) {
  std::string line = Command(input);
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
      line += " > OUT.TXT";
      break;
    case 1:
      line += " >> LOG.TXT";
      break;
    case 2:
      line += " > NUL";
      break;
    case 3:
      line += " < " + Name(input);
      break;
    default:
      break;
  }
  return line;
}

bool Deletes(const std::string& line) {
  for (const std::string& word : SplitWords(ToUpperAscii(line))) {
    if (word == "DEL" || word == "ERASE") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Sandbox& sandbox = TheSandbox();
  sandbox.Reset();
  // The drives as the programs take them; refuse to run unless every one is the tree.
  // The target's own main: the environment is read here, as a program's main reads it.
  static const Settings settings = ReadSettings(environ);
  const DosFileSystem dos(settings.drives);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto drive = dos.DriveRoot(letter);
    if (drive && *drive != sandbox.root) {
      std::fprintf(stderr, "drive %c: is not the sandbox\n", letter);
      std::abort();
    }
  }
  if (dos.DriveRoot('C') != sandbox.root || dos.DriveRoot('X') != sandbox.root) {
    std::fprintf(stderr, "drives C: and X: are not the sandbox\n");
    std::abort();
  }
  Discard out, err;
  Shell shell(dos, sandbox.root, out, err, settings);

  // Files are followed by their inode: a rename or a move keeps it, a copy makes a new one,
  // only DEL may make one go, and a file never gets other bytes while it lives.
  std::map<ino_t, File> before = Files(sandbox.root);
  std::set<ino_t> protected_files;
  for (const auto& [inode, file] : before) {
    if (IsProtected(file.path.filename().string())) protected_files.insert(inode);
  }
  FuzzedDataProvider input(data, size);
  for (int n = 0; n < 8 && input.remaining_bytes() > 0; ++n) {
    const std::string line = Line(input);
    // To see what an input does: QUILLAR_SANDBOX_TRACE=1 shell_sandbox_fuzz FILE
    static const bool trace = std::getenv("QUILLAR_SANDBOX_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "%s> %s\n", shell.cwd().c_str(), line.c_str());
    shell.RunLine(line);
    sandbox.CheckOutside();
    FUZZ_CHECK(Inside(shell.cwd(), sandbox.root));
    const std::map<ino_t, File> after = Files(sandbox.root);
    for (const auto& [inode, file] : before) {
      if (!IsFollowed(file.path)) continue;
      const auto still = after.find(inode);
      if (still != after.end()) {
        if (still->second.content != file.content) {
          std::fprintf(stderr, "overwritten by \"%s\": %s\n", line.c_str(), file.path.c_str());
          std::abort();
        }
      } else if (!Deletes(line) || protected_files.count(inode) > 0) {
        std::fprintf(stderr, "lost by \"%s\": %s\n", line.c_str(), file.path.c_str());
        std::abort();
      }
    }
    before = after;
  }
  return 0;
}
