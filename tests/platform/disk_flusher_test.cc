// A flush with a file sent to the disk first: the second file goes only once the first has
// arrived, and the failure told is the one of the file that did not get there.
#include "platform/host/disk_flusher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/interfaces/failure.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;

// A descriptor the disk can take (a file) or one that cannot be sent there (a pipe).
Fd Descriptor(bool file, const fs::path& directory, const char* name) {
  if (file) {
    return Fd(::open((directory / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Fd();
  ::close(ends[0]);
  return Fd(ends[1]);
}

struct ChainCase {
  const char* what;
  bool first_is_file;
  bool second_is_file;
  const char* failure;  // how the failure's text starts; empty: none
};

class DiskFlusherChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DiskFlusherChainTest, TellsTheFailureOfTheFileThatDidNotArrive) {
  const ChainCase& c = GetParam();
  std::string templ = (fs::temp_directory_path() / "disk-flusher-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const fs::path directory = templ;
  {
    DiskFlusher flusher;
    Fd first = Descriptor(c.first_is_file, directory, "LOG");
    Fd second = Descriptor(c.second_is_file, directory, "LIST");
    ASSERT_TRUE(first.valid() && second.valid());
    const std::uint64_t flush = flusher.Start(std::move(second), "cannot write LIST", {},
                                              std::move(first), "cannot write LOG");
    std::string failure;
    try {
      flusher.Finish(flush);
    } catch (const Failure& f) {
      failure = f.what();
    }
    EXPECT_TRUE(failure.starts_with(c.failure)) << failure;
    EXPECT_EQ(failure.empty(), std::string(c.failure).empty()) << failure;
  }
  fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskFlusherChainTest,
    ::testing::Values(ChainCase{"BothArrive", true, true, ""},
                      ChainCase{"FirstCannot", false, true, "cannot write LOG"},
                      ChainCase{"SecondCannot", true, false, "cannot write LIST"},
                      ChainCase{"NeitherCan", false, false, "cannot write LOG"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillar
