#include "platform/shell/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillar {
namespace {}  // namespace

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
  Fd fd(::open(path.c_str(), flags, 0666));
  if (!fd.valid()) {
    if (error_number != nullptr) *error_number = errno;
    error = std::strerror(errno);
    return nullptr;
  }
  if (append) {
    // DOS text files may end in Ctrl-Z; what is appended goes over it.
    off_t end = ::lseek(fd.get(), 0, SEEK_END);
    char last = 0;
    if (end > 0 && ::pread(fd.get(), &last, 1, end - 1) == 1 && last == '\x1a') {
      if (::ftruncate(fd.get(), end - 1) != 0) {
        if (error_number != nullptr) *error_number = errno;
        error = std::strerror(errno);
        return nullptr;
      }
    }
  }
  return std::unique_ptr<FileOutputSink>(new FileOutputSink(std::move(fd)));
}

void FileOutputSink::Write(std::string_view bytes) {
  if (failed_) return;
  if (!WriteAll(fd_.get(), bytes)) {
    failed_ = true;
    error_number_ = errno;
  }
}

void DescriptorOutputSink::Write(std::string_view bytes) { WriteAll(fd_, bytes); }

std::unique_ptr<FileInputSource> FileInputSource::Open(const std::filesystem::path& path,
                                                       int* error_number) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (error_number != nullptr) *error_number = errno;
    return nullptr;
  }
  return std::unique_ptr<FileInputSource>(new FileInputSource(std::move(fd)));
}

int FileInputSource::NextByte() {
  if (next_ == buffer_.size()) {
    constexpr std::size_t kBlock = 4096;
    buffer_.resize(kBlock);
    // A failed read ends the data, as it does for a stdio stream.
    const ssize_t got = ::read(fd_.get(), buffer_.data(), kBlock);
    buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    next_ = 0;
    if (buffer_.empty()) return -1;
  }
  return static_cast<unsigned char>(buffer_[next_++]);
}

std::optional<std::string> FileInputSource::ReadLine() {
  if (ended_) return std::nullopt;
  std::string line;
  bool any = false;
  for (;;) {
    int c = NextByte();
    if (c < 0 || c == 0x1a) {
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
