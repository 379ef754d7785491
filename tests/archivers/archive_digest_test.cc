// The SHA-256 of an archive taken from the bytes its test reads: in whatever order the reader
// takes them, for archives streamed from their files, with and without the run's shortcuts,
// and never for a file that changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archivers/archiver_fixture.h"
#include "platform/archivers/archive_caches.h"
#include "platform/archivers/arj/arj_adapter.h"
#include "platform/archivers/content_digest.h"
#include "platform/archivers/file_stamp.h"
#include "platform/archivers/zip/zip_integrity.h"
#include "platform/process/fd.h"
#include "support/reads_counted.h"

namespace quillar {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  return bytes;
}

// The bytes this process has read from files so far.
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string field;
  std::uint64_t value = 0;
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

struct stat StatusOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// Pieces of a file given in a reader's order: the digest is that of the whole file, whatever
// the order, overlaps and gaps, and however much was read ahead of the bytes hashed.
TEST(StreamedSha256, PiecesInAnyOrderGiveTheDigestOfTheWholeFile) {
  const std::uint64_t size = 3 * kMiB + 17;
  const std::uint64_t tail = size - 70000;
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;  // offset, length
  };
  const Case cases[] = {
      {"front to back", {{0, kMiB}, {kMiB, kMiB}, {2 * kMiB, size - 2 * kMiB}}},
      {"the end first, as a ZIP reader reads its directory", {{tail, 70000}, {0, tail}}},
      {"overlapping", {{0, 5000}, {100, 9000}, {4000, size - 4000}}},
      {"small pieces ahead, then the front", {{500000, 30}, {900000, 40}, {0, size}}},
      {"gaps, read at the end", {{0, 1000}, {2 * kMiB, 5000}, {tail, 70000}}},
      {"reading on past what it passed over",
       {{0, 1000}, {500000, 600000}, {1100000, size - 1100000}}},
      {"more ahead than is kept", {{kMiB, 1500000}, {2 * kMiB + 600000, 300000}, {0, 1000}}},
      {"a piece ahead replaced by a longer one", {{kMiB, 10}, {kMiB, 20000}, {0, kMiB}}},
      {"nothing read", {}},
  };
  testing::Scratch scratch;
  const std::string bytes = Noise(size, 7);
  scratch.Write("file", bytes);
  const Sha256 expected = Sha256Of(bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Sha256Hasher hasher;
  for (const Case& c : cases) {
    for (const bool in_order : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (in_order ? ", read in order" : ""));
      const ReadStart started = ReadStartsNow();
      const Fd fd(::open((scratch / "file").c_str(), O_RDONLY | O_CLOEXEC));
      struct stat status {};
      ASSERT_EQ(::fstat(fd.get(), &status), 0);
      StreamedSha256 sha256(hasher, fd.get(), status, started);
      if (in_order) sha256.ReadsInOrder();
      for (const auto& [offset, length] : c.pieces) {
        sha256.Read(offset, std::string_view(bytes).substr(offset, length));
      }
      EXPECT_EQ(sha256.Finish(), expected);
    }
  }
}

// A file that is not the one whose status was taken, or may still be being written, gives no
// digest: the record's identity reads it itself.
TEST(StreamedSha256, AFileThatChangedOrMayStillChangeGivesNone) {
  const std::string bytes = Noise(200000, 3);
  struct Case {
    const char* what;
    std::string now;  // the file's bytes before Finish; empty: unchanged
    bool settled;
  };
  const Case cases[] = {
      {"rewritten, the same size", Noise(200000, 4), true},
      {"grown", bytes + "more", true},
      {"cut short", bytes.substr(0, 1000), true},
      {"written just before the read began", "", false},
  };
  const Sha256Hasher hasher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Scratch scratch;
    scratch.Write("file", bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const ReadStart started = c.settled ? ReadStartsNow() : ReadStart{};
    const Fd fd(::open((scratch / "file").c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    ASSERT_EQ(::fstat(fd.get(), &status), 0);
    StreamedSha256 sha256(hasher, fd.get(), status, started);
    sha256.Read(0, std::string_view(bytes).substr(0, 100000));
    if (!c.now.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // In place, so that the descriptor reads what is there now.
      const Fd write(::open((scratch / "file").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
      ASSERT_EQ(::write(write.get(), c.now.data(), c.now.size()),
                static_cast<ssize_t>(c.now.size()));
    }
    EXPECT_EQ(sha256.Finish(), std::nullopt);
  }
}

// Archives above the size read whole, tested as their files are streamed: ZIP archives whose
// directory lists the members in the order of the file, in another order, with a member
// nothing here reads (its bytes are read for the digest alone), or thousands of members, and
// an ARJ archive; each is read once,
// and its digest found by the file's identity, with the run's shortcuts and without them.
// Rewritten after its test, an archive's new identity finds nothing: it is read again.
class StreamedArchiveDigests : public ArchiverFixture {};

TEST_F(StreamedArchiveDigests, EachIsTheDigestOfTheFileReadOnceForItsTest) {
  const std::string make_zips =
      "import random, struct, zipfile\n"
      "random.seed(5)\n"
      "def make(name, order, flagged=None):\n"
      "    members = [('M%d.BIN' % i, random.randbytes(1200000 + 5000 * i)) for i in range(8)]\n"
      "    with zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "        for member, data in members: z.writestr(member, data)\n"
      "        z.filelist = [z.filelist[i] for i in order]\n"
      "    if flagged is None: return\n"
      "    # The member marked as encrypted, in its local and its central header.\n"
      "    data = bytearray(open(name, 'rb').read())\n"
      "    end = data.rfind(b'PK\\x05\\x06')\n"
      "    at = struct.unpack('<I', data[end + 16:end + 20])[0]\n"
      "    while data[at:at + 4] == b'PK\\x01\\x02':\n"
      "        n, m, k = struct.unpack('<HHH', data[at + 28:at + 34])\n"
      "        if data[at + 46:at + 46 + n] == b'M%d.BIN' % flagged:\n"
      "            data[at + 8] |= 1\n"
      "            data[struct.unpack('<I', data[at + 42:at + 46])[0] + 6] |= 1\n"
      "        at += 46 + n + m + k\n"
      "    open(name, 'wb').write(data)\n"
      "make('INORDER.ZIP', range(8))\n"
      "make('REVERSED.ZIP', list(reversed(range(8))))\n"
      "make('FLAGGED.ZIP', range(8), flagged=3)\n"
      "with zipfile.ZipFile('MANY.ZIP', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for i in range(12000): z.writestr('F%05d.BIN' % i, random.randbytes(800))\n";
  Python(scratch_.path(), make_zips);
  scratch_.Write("arj/DATA.BIN", Noise(9 * kMiB, 11));
  testing::Sh("cd '" + (scratch_ / "arj").string() +
              "' && arj a -y -m0 ../BIG.ARJ DATA.BIN >/dev/null");
  const std::vector<std::string> names = {"INORDER.ZIP", "REVERSED.ZIP", "FLAGGED.ZIP", "MANY.ZIP",
                                          "BIG.ARJ"};
  std::map<std::string, Sha256> expected;
  for (const std::string& name : names) {
    const std::string bytes = *scratch_.Read(name);
    ASSERT_GT(bytes.size(), 8 * kMiB) << name;
    expected[name] = Sha256Of(bytes);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  const Sha256Hasher hasher;
  for (const bool shortcuts : {true, false}) {
    SCOPED_TRACE(shortcuts ? "with the shortcuts" : "without them");
    ArchiveCaches caches;
    caches.shortcuts = shortcuts;
    caches.hasher = &hasher;
    caches.digests.Want();
    const ArchiverTools tools = FindArchiverTools(SettingsForTests(), &caches);
    ASSERT_EQ(tools.caches != nullptr, shortcuts);
    testing::ReadsCounted reads(scratch_.path());
    for (const std::string& name : names) {
      const std::filesystem::path path = scratch_ / name;
      const std::uint64_t before = BytesReadSoFar();
      const TestReport report =
          name.ends_with(".ARJ") ? TestArj(path, tools) : TestZip(path, tools);
      EXPECT_NE(report.verdict, Verdict::kDamaged) << name << ": " << report.reason;
      EXPECT_EQ(caches.digests.Find(FileIdentityOf(StatusOf(path))), expected[name]) << name;
      // Hardly more than the file: what the test passed over is read once, for the digest
      // (libzip reads the local headers twice, arj's reader the front). A directory in
      // another order than the file's is the exception: the members before the one read
      // first are read for the digest, and again by the test.
      const std::uint64_t read = BytesReadSoFar() - before;
      if (name != "REVERSED.ZIP") {
        EXPECT_LT(read, StatusOf(path).st_size * 5 / 4) << name;
      }
    }
    const std::map<std::string, int> counted = reads.Reads();
    for (const std::string& name : names) {
      EXPECT_EQ(counted.count(name) ? counted.at(name) : 0, 1) << name;
    }
  }

  // Rewritten after its test, with bytes of the same size: the identity the record takes now
  // finds no digest.
  ArchiveCaches caches;
  caches.hasher = &hasher;
  caches.digests.Want();
  const ArchiverTools tools = FindArchiverTools(SettingsForTests(), &caches);
  const std::filesystem::path path = scratch_ / "INORDER.ZIP";
  TestZip(path, tools);
  const FileIdentity tested = FileIdentityOf(StatusOf(path));
  ASSERT_EQ(caches.digests.Find(tested), expected["INORDER.ZIP"]);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  scratch_.Write("INORDER.ZIP", *scratch_.Read("REVERSED.ZIP"));
  const FileIdentity now = FileIdentityOf(StatusOf(path));
  ASSERT_EQ(now.size, tested.size);
  EXPECT_EQ(caches.digests.Find(now), std::nullopt);
}

}  // namespace
}  // namespace quillar
