/*
 * Carries bytes between the process and its descriptors: both sinks write through WriteAll, one
 * throwing on failure and one dropping it, while ReadChunks loops over read and passes each block
 * to a callback.
 */
#include "platform/channels/byte_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/interfaces/failure.h"

namespace quillar {
DescriptorSink DescriptorSink::StandardOutput(std::string what) {
  return DescriptorSink(STDOUT_FILENO, std::move(what));
}

void DescriptorSink::Write(std::string_view bytes) {
  if (!WriteAll(fd_, bytes)) throw HostFailure(what_, errno);
}

void StandardErrorSink::Write(std::string_view bytes) { (void)WriteAll(STDERR_FILENO, bytes); }

Fd OpenForReading(const std::filesystem::path& path, int& error) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  error = fd.valid() ? 0 : errno;
  return fd;
}

int StandardInput() { return STDIN_FILENO; }

void ReadChunks(int fd, const std::string& name,
                const std::function<void(std::string_view)>& feed) {
  // One buffer serves every read, so the view given to `feed` holds good only until `feed`
  // returns.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HostFailure("cannot read " + name, errno);
    if (n == 0) return;
    // A pipe or terminal may give fewer bytes than asked for; they go on at once.
    feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

}  // namespace quillar
