#include "platform/shell/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillar {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::unique_ptr<FileOutputSink> FileOutputSink::Open(const std::filesystem::path& path, bool append,
                                                     std::string& error, int* error_number) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    // Only a regular file is written to: a directory cannot be, and a pipe or device could
    // block the interpreter. A read-only file stays whole even for a user who could write it.
    if (!S_ISREG(info.st_mode)) {
      error = "not a regular file";
      return nullptr;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
      error = "access denied";
      return nullptr;
    }
  }
  int flags = O_CREAT | O_CLOEXEC | (append ? O_RDWR | O_APPEND : O_WRONLY | O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (error_number != nullptr) *error_number = errno;
    error = std::strerror(errno);
    return nullptr;
  }
  if (append) {
    // DOS text files may end in Ctrl-Z; what is appended goes over it.
    off_t end = ::lseek(fd, 0, SEEK_END);
    char last = 0;
    if (end > 0 && ::pread(fd, &last, 1, end - 1) == 1 && last == '\x1a') {
      if (::ftruncate(fd, end - 1) != 0) {
        if (error_number != nullptr) *error_number = errno;
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
      }
    }
  }
  return std::unique_ptr<FileOutputSink>(new FileOutputSink(fd));
}

FileOutputSink::~FileOutputSink() { ::close(fd_); }

void FileOutputSink::Write(std::string_view bytes) {
  if (failed_) return;
  if (!WriteAll(fd_, bytes)) {
    failed_ = true;
    error_number_ = errno;
  }
}

void DescriptorOutputSink::Write(std::string_view bytes) { WriteAll(fd_, bytes); }

std::unique_ptr<FileInputSource> FileInputSource::Open(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return nullptr;
  return std::unique_ptr<FileInputSource>(new FileInputSource(file));
}

FileInputSource::~FileInputSource() { std::fclose(file_); }

std::optional<std::string> FileInputSource::ReadLine() {
  if (ended_) return std::nullopt;
  std::string line;
  bool any = false;
  for (;;) {
    int c = std::fgetc(file_);
    if (c == EOF || c == 0x1a) {
      ended_ = true;
      if (!any) return std::nullopt;
      return line;
    }
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace quillar
