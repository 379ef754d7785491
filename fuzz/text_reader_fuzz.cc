// The DOS text-line reader against the plain model of the line rules. The first byte can
// put a run of padding in front, so that the interesting bytes fall on the reader's block edge.
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/channels/dos_text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes;
  if (data[0] & 0x80) bytes.assign(64 * 1024 - (data[0] & 0x3f), 'p');
  bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);

  const int fd = ::memfd_create("text", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);

  const std::vector<std::string> expected = quillar::fuzz::ModelLines(bytes);
  std::unique_ptr<char[]> spare;
  quillar::DosTextReader reader(fd, spare);
  std::size_t taken = 0;
  std::string line;
  while (!reader.AtEnd()) {
    FUZZ_CHECK(reader.ReadLine(line));
    FUZZ_CHECK(taken < expected.size());
    FUZZ_CHECK(line == expected[taken]);
    ++taken;
  }
  FUZZ_CHECK(taken == expected.size());
  // The end, once reached, stays.
  FUZZ_CHECK(!reader.ReadLine(line));
  FUZZ_CHECK(line.empty());
  FUZZ_CHECK(reader.AtEnd());
  ::close(fd);
  return 0;
}
