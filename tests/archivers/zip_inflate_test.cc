// A Deflate member of an archive held in memory is inflated whole in one go; whatever is
// wrong with it, the reading ends as libzip's own reading ends, in libzip's words.
#include <gtest/gtest.h>

#include "archiver_fixture.h"
#include "platform/archivers/lookahead_budget.h"
#include "platform/archivers/zip/zip_archive.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

struct Reading {
  ReadStatus status;
  std::string reason;
  std::string bytes;
  bool operator==(const Reading&) const = default;
};

// Reads the one member of `archive`; with `budget`, inflated whole only when it has room.
Reading ReadOnlyMember(const std::filesystem::path& archive, LookaheadBudget* budget) {
  std::string reason;
  std::unique_ptr<ZipArchive> zip = ZipArchive::Open(archive, reason);
  if (!zip) return {ReadStatus::kDamaged, "not opened: " + reason, {}};
  EXPECT_EQ(zip->members().size(), 1u);
  zip->SetInflateBudget(budget);
  Reading reading;
  const ReadOutcome outcome =
      zip->Read(zip->members().at(0), std::uint64_t{1} << 30,
                [&](std::string_view chunk) { reading.bytes.append(chunk); });
  reading.status = outcome.status;
  reading.reason = outcome.reason;
  return reading;
}

TEST(ZipInflateWhole, ReadsAsLibzipReadsWhateverIsWrong) {
  testing::Scratch scratch;
  // One Deflate member; each case changes the bytes of the archive at offsets found from its
  // headers: the local header at 0 (CRC at 14, sizes at 18 and 22), the central one after
  // the data (CRC at 16, sizes at 20 and 24).
  Python(scratch.path(),
         "import struct, zipfile\n"
         "text = b''.join(b'line %d of the text, ' % (i * i % 97) for i in range(4000))\n"
         "z = zipfile.ZipFile('GOOD.ZIP', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('DATA.TXT', text)\n"
         "z.close()\n"
         "good = open('GOOD.ZIP', 'rb').read()\n"
         "name = 30 + 8\n"
         "packed = struct.unpack_from('<I', good, 18)[0]\n"
         "central = good.index(b'PK\\x01\\x02')\n"
         "def put(data, offset, value):\n"
         "    data[offset:offset + 4] = struct.pack('<I', value)\n"
         "def case(file, change):\n"
         "    data = bytearray(good)\n"
         "    change(data)\n"
         "    open(file, 'wb').write(bytes(data))\n"
         "def flip(data, at):\n"
         "    data[at] ^= 0x55\n"
         "case('FLIPPED.ZIP', lambda d: flip(d, name + packed // 2))\n"
         "case('LASTBYTE.ZIP', lambda d: flip(d, name + packed - 1))\n"
         "case('CRC.ZIP', lambda d: (put(d, 14, 1234), put(d, central + 16, 1234)))\n"
         "size = len(text)\n"
         "case('LONGER.ZIP', lambda d: (put(d, 22, size + 1), put(d, central + 24, size + 1)))\n"
         "case('SHORTER.ZIP', lambda d: (put(d, 22, size - 1), put(d, central + 24, size - 1)))\n"
         "case('CUT.ZIP', lambda d: (put(d, 18, packed - 9), put(d, central + 20, packed - 9)))\n");
  auto none_shared = std::make_shared<LookaheadBudget>(0);
  auto room_shared = std::make_shared<LookaheadBudget>(std::size_t{16} << 20);
  LookaheadBudget& none = *none_shared;
  LookaheadBudget& room = *room_shared;
  // Whether libzip reads it as sound; a flipped last byte may fall in the bits after the
  // end of the stream, and then either way is right as long as both agree.
  enum Sound { kNo, kYes, kEither };
  const std::pair<const char*, Sound> cases[] = {
      {"GOOD.ZIP", kYes},  {"FLIPPED.ZIP", kNo}, {"LASTBYTE.ZIP", kEither}, {"CRC.ZIP", kNo},
      {"LONGER.ZIP", kNo}, {"SHORTER.ZIP", kNo}, {"CUT.ZIP", kNo}};
  for (const auto& [file, sound] : cases) {
    SCOPED_TRACE(file);
    const Reading by_libzip = ReadOnlyMember(scratch / file, &none);
    EXPECT_EQ(ReadOnlyMember(scratch / file, nullptr), by_libzip);
    EXPECT_EQ(ReadOnlyMember(scratch / file, &room), by_libzip);
    EXPECT_EQ(room.in_use(), 0u);
    if (sound != kEither) {
      EXPECT_EQ(by_libzip.status == ReadStatus::kOk, sound == kYes);
    }
  }
  EXPECT_GT(ReadOnlyMember(scratch / "GOOD.ZIP", nullptr).bytes.size(), 80'000u);
}

}  // namespace
}  // namespace quillar
