#include "platform/channels/dos_text_reader.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillar {
namespace {

constexpr char kCtrlZ = 26;

// The characters that are not simply part of a line.
bool IsSpecial(char c) { return c == '\0' || c == '\n' || c == '\r' || c == kCtrlZ; }

}  // namespace

DosTextReader::DosTextReader(int fd, std::unique_ptr<char[]>& spare)
    : fd_(fd),
      spare_(&spare),
      buffer_(spare ? std::move(spare) : std::unique_ptr<char[]>(new char[kBufferSize])) {}

DosTextReader::~DosTextReader() {
  if (spare_ != nullptr && buffer_ && !*spare_) *spare_ = std::move(buffer_);
}

DosTextReader::DosTextReader(std::string_view data)
    : fd_(-1), buffer_(new char[data.size() + 1]), length_(data.size()) {
  data.copy(buffer_.get(), data.size());
}

bool DosTextReader::Fill() {
  if (ended_) return false;
  if (fd_ < 0) {
    ended_ = true;
    return false;
  }
  for (;;) {
    const ssize_t n = read(fd_, buffer_.get(), kBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category());
    if (n == 0) {
      ended_ = true;
      return false;
    }
    position_ = 0;
    length_ = static_cast<std::size_t>(n);
    return true;
  }
}

int DosTextReader::Peek() {
  if (ended_) return -1;
  if (position_ == length_ && !Fill()) return -1;
  const char c = buffer_[position_];
  if (c == kCtrlZ) {
    // Nothing behind a Ctrl-Z is ever read.
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

int DosTextReader::Get() {
  const int c = Peek();
  if (c >= 0) ++position_;
  return c;
}

bool DosTextReader::AtEnd() { return Peek() < 0; }

bool DosTextReader::ReadLine(std::string& line) {
  line.clear();
  if (Peek() < 0) return false;
  for (;;) {
    if (Peek() < 0) return true;  // a last line without carriage return is whole
    const char* start = buffer_.get() + position_;
    const char* end = buffer_.get() + length_;
    const char* p = start;
    while (p < end && !IsSpecial(*p)) ++p;
    line.append(start, p);
    position_ += static_cast<std::size_t>(p - start);
    if (p == end) continue;
    const int c = Get();  // -1 for a Ctrl-Z
    if (c < 0) return true;
    if (c == '\0') continue;
    if (c == '\r') {
      if (Peek() == '\n') ++position_;
      return true;
    }
    // A line feed of its own stays in the line, and the character after it is taken as it
    // is: so line feed and carriage return do not end the line either. A line feed taken so
    // is a line feed of its own too, and takes the character after it in turn.
    int next = '\n';
    while (next == '\n') {
      line += '\n';
      next = Get();
      if (next < 0) return true;
      if (next != '\n' && next != '\0') line += static_cast<char>(next);
    }
  }
}

}  // namespace quillar
