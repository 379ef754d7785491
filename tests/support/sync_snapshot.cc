// Preloaded into a run by the tests that stand in for a power cut: each fsync or fdatasync of
// a regular file below QUILLAR_SNAPSHOT_ROOT first copies the file as it is into
// QUILLAR_SNAPSHOT_DIR (its path from the root, "/" written as "%"), so that a test can put
// back what the disk held at the last flush of each file.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Snapshot(int fd) {
  const char* root = std::getenv("QUILLAR_SNAPSHOT_ROOT");
  const char* dir = std::getenv("QUILLAR_SNAPSHOT_DIR");
  if (root == nullptr || dir == nullptr) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return;
  const std::string path(target, static_cast<std::size_t>(length));
  const std::string prefix = std::string(root) + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return;
  std::string name = path.substr(prefix.size());
  for (char& c : name) c = c == '/' ? '%' : c;
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  const std::string temporary =
      std::string(dir) + "/.part-" + std::to_string(::gettid()) + "-" + name;
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out >= 0) {
    char buffer[65536];
    ssize_t got;
    bool whole = true;
    while ((got = ::read(in, buffer, sizeof buffer)) > 0) {
      whole = ::write(out, buffer, static_cast<std::size_t>(got)) == got && whole;
    }
    ::close(out);
    if (whole && got == 0) {
      ::rename(temporary.c_str(), (std::string(dir) + "/" + name).c_str());
    } else {
      ::unlink(temporary.c_str());
    }
  }
  ::close(in);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fdatasync(int fd) {
  Snapshot(fd);
  static const auto next = Next<int (*)(int)>("fdatasync");
  return next(fd);
}

extern "C" int fsync(int fd) {
  Snapshot(fd);
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}
