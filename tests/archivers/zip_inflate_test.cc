// A Deflate member of an archive held in memory is inflated whole in one go, or checked
// where it lies for a test; whatever is wrong with it, the reading ends as libzip's own
// reading ends, in libzip's words.
#include <gtest/gtest.h>

#include "archiver_fixture.h"
#include "platform/archivers/lookahead_budget.h"
#include "platform/archivers/zip/zip_archive.h"
#include "platform/archivers/zip/zip_directory.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

struct Reading {
  ReadStatus status;
  std::string reason;
  std::string bytes;
  bool operator==(const Reading&) const = default;
};

// Reads the one member of `archive`; with `budget`, inflated whole only when it has room;
// `checked`: as a test reads it, for its verdict alone (checked where it lies).
Reading ReadOnlyMember(const std::filesystem::path& archive, LookaheadBudget* budget,
                       bool checked = false) {
  std::string reason;
  std::unique_ptr<ZipArchive> zip = ZipArchive::Open(archive, reason);
  if (!zip) return {ReadStatus::kDamaged, "not opened: " + reason, {}};
  EXPECT_EQ(zip->members().size(), 1u);
  zip->SetInflateBudget(budget);
  Reading reading;
  std::function<void(std::string_view)> consume;
  if (!checked) consume = [&](std::string_view chunk) { reading.bytes.append(chunk); };
  const ReadOutcome outcome = zip->Read(zip->members().at(0), std::uint64_t{1} << 30, consume);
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
         "case('CUT.ZIP', lambda d: (put(d, 18, packed - 9), put(d, central + 20, packed - 9)))\n"
         "z = zipfile.ZipFile('STORED.ZIP', 'w', zipfile.ZIP_STORED)\n"
         "z.writestr('DATA.TXT', text)\n"
         "z.close()\n"
         "stored = bytearray(open('STORED.ZIP', 'rb').read())\n"
         "stored[name + 1000] ^= 0x55\n"
         "open('STOREDBAD.ZIP', 'wb').write(bytes(stored))\n");
  auto none_shared = std::make_shared<LookaheadBudget>(0);
  auto room_shared = std::make_shared<LookaheadBudget>(std::size_t{16} << 20);
  LookaheadBudget& none = *none_shared;
  LookaheadBudget& room = *room_shared;
  // Whether libzip reads it as sound; a flipped last byte may fall in the bits after the
  // end of the stream, and then either way is right as long as both agree.
  enum Sound { kNo, kYes, kEither };
  const std::pair<const char*, Sound> cases[] = {
      {"GOOD.ZIP", kYes}, {"FLIPPED.ZIP", kNo}, {"LASTBYTE.ZIP", kEither},
      {"CRC.ZIP", kNo},   {"LONGER.ZIP", kNo},  {"SHORTER.ZIP", kNo},
      {"CUT.ZIP", kNo},   {"STORED.ZIP", kYes}, {"STOREDBAD.ZIP", kNo}};
  for (const auto& [file, sound] : cases) {
    SCOPED_TRACE(file);
    const Reading by_libzip = ReadOnlyMember(scratch / file, &none);
    EXPECT_EQ(ReadOnlyMember(scratch / file, nullptr), by_libzip);
    EXPECT_EQ(ReadOnlyMember(scratch / file, &room), by_libzip);
    EXPECT_EQ(room.in_use(), 0u);
    // A test's reading ends as libzip's does, in its words.
    Reading checked = by_libzip;
    checked.bytes.clear();
    EXPECT_EQ(ReadOnlyMember(scratch / file, nullptr, true), checked);
    if (sound != kEither) {
      EXPECT_EQ(by_libzip.status == ReadStatus::kOk, sound == kYes);
    }
  }
  EXPECT_GT(ReadOnlyMember(scratch / "GOOD.ZIP", nullptr).bytes.size(), 80'000u);
}

// Every member of `archive` as read, in order; with `budget`, inflated whole only when it has
// room.
std::vector<Reading> ReadEveryMember(const std::filesystem::path& archive, LookaheadBudget* budget,
                                     bool checked = false) {
  std::string reason;
  std::unique_ptr<ZipArchive> zip = ZipArchive::Open(archive, reason);
  if (!zip) return {{ReadStatus::kDamaged, "not opened: " + reason, {}}};
  zip->SetInflateBudget(budget);
  std::vector<Reading> readings;
  for (const ZipMember& member : zip->members()) {
    Reading reading{ReadStatus::kOk, member.name, {}};
    std::function<void(std::string_view)> consume;
    if (!checked) consume = [&](std::string_view chunk) { reading.bytes.append(chunk); };
    const ReadOutcome outcome = zip->Read(member, std::uint64_t{1} << 30, consume);
    reading.status = outcome.status;
    reading.reason += ": " + outcome.reason;
    readings.push_back(std::move(reading));
  }
  return readings;
}

TEST(ZipInflateWhole, FindsEachMembersDataWhereLibzipFindsThem) {
  testing::Scratch scratch;
  // Two Deflate members written by hand, so that the headers can say what zip never writes:
  // a local extra field the central entry lacks, a central directory in another order than
  // the data, bytes in front, an end record signature in the comment, a local header offset
  // that points beside the header.
  Python(scratch.path(),
         "import struct, zlib\n"
         "texts = [(b'ONE.TXT', b''.join(b'one %d, ' % (i * 7 % 89) for i in range(3000))),\n"
         "         (b'TWO.TXT', b''.join(b'two %d; ' % (i * 5 % 83) for i in range(2500)))]\n"
         "def build(file, order=(0, 1), extra=b'', comment=b'', front=b'', shift=0, moved=0,\n"
         "          flip=None):\n"
         "    out = bytearray(front)\n"
         "    central = []\n"
         "    for number, (name, data) in enumerate(texts):\n"
         "        packer = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
         "        packed = bytearray(packer.compress(data) + packer.flush())\n"
         "        if flip == number:\n"
         "            packed[len(packed) // 2] ^= 0x55\n"
         "        crc = zlib.crc32(data)\n"
         "        at = len(out) - shift\n"
         "        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0, crc,\n"
         "                           len(packed), len(data), len(name), len(extra))\n"
         "        out += name + extra + packed\n"
         "        central.append(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8,\n"
         "                                   0, 0, crc, len(packed), len(data), len(name),\n"
         "                                   0, 0, 0, 0, 0, at + moved) + name)\n"
         "    directory = b''.join(central[i] for i in order)\n"
         "    start = len(out) - shift\n"
         "    out += directory + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 2, 2,\n"
         "                                   len(directory), start, len(comment)) + comment\n"
         "    open(file, 'wb').write(bytes(out))\n"
         "build('PLAIN.ZIP')\n"
         "build('EXTRA.ZIP', extra=b'\\xfe\\xca\\x08\\x00' + bytes(8))\n"
         "build('ORDER.ZIP', order=(1, 0))\n"
         "build('FRONT.ZIP', front=b'MZ' + bytes(98))\n"
         "build('SHIFTED.ZIP', front=b'MZ' + bytes(98), shift=100)\n"
         "build('COMMENT.ZIP', comment=b'see PK\\x05\\x06' + b' in the comment' * 3)\n"
         "build('MOVED.ZIP', moved=3)\n"
         "build('FLIPPED.ZIP', flip=1)\n");
  auto none = std::make_shared<LookaheadBudget>(0);
  auto room = std::make_shared<LookaheadBudget>(std::size_t{16} << 20);
  // Whether libzip reads both members as sound, and whether their data are found in place
  // (else they are copied out through libzip).
  struct Case {
    const char* file;
    bool sound;
    bool in_place;
  };
  const Case cases[] = {{"PLAIN.ZIP", true, true},     {"EXTRA.ZIP", true, true},
                        {"ORDER.ZIP", true, true},     {"FRONT.ZIP", true, true},
                        {"SHIFTED.ZIP", false, false}, {"COMMENT.ZIP", true, false},
                        {"MOVED.ZIP", false, false},   {"FLIPPED.ZIP", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<Reading> by_libzip = ReadEveryMember(scratch / c.file, none.get());
    EXPECT_EQ(ReadEveryMember(scratch / c.file, nullptr), by_libzip);
    EXPECT_EQ(ReadEveryMember(scratch / c.file, room.get()), by_libzip);
    EXPECT_EQ(room->in_use(), 0u);
    std::vector<Reading> checked = by_libzip;
    for (Reading& reading : checked) reading.bytes.clear();
    EXPECT_EQ(ReadEveryMember(scratch / c.file, nullptr, true), checked);
    const bool sound = by_libzip.size() == 2 && by_libzip[0].status == ReadStatus::kOk &&
                       by_libzip[1].status == ReadStatus::kOk;
    EXPECT_EQ(sound, c.sound);
    for (const Reading& reading : by_libzip) {
      if (reading.status == ReadStatus::kOk) {
        EXPECT_GT(reading.bytes.size(), 15'000u);
      }
    }
    std::string reason;
    const std::unique_ptr<ZipArchive> zip = ZipArchive::Open(scratch / c.file, reason);
    if (zip == nullptr) {
      EXPECT_FALSE(c.in_place) << reason;
      continue;
    }
    const std::string bytes = ReadBytes(scratch / c.file);
    const std::vector<std::uint64_t> offsets = MemberDataOffsets(bytes, zip->members());
    ASSERT_EQ(offsets.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(offsets[i] != kNoDataOffset, c.in_place) << i;
      // Found data follow the local header's name and extra field.
      const std::string& name = zip->members()[i].name;
      const std::size_t extra = std::string_view(c.file) == "EXTRA.ZIP" ? 12 : 0;
      if (offsets[i] != kNoDataOffset) {
        EXPECT_EQ(bytes.substr(offsets[i] - extra - name.size(), name.size()), name) << i;
      }
    }
  }
}
}  // namespace
}  // namespace quillar
