// Small members of an archive held in memory are decoded once: a second read gives what a
// fresh decoding gives, bytes and faults alike.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archiver_fixture.h"
#include "platform/archivers/zip/zip_archive.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

struct Reading {
  ReadStatus status;
  std::string bytes;
};

Reading ReadMember(ZipArchive& zip, const std::string& name, std::uint64_t limit) {
  for (const ZipMember& member : zip.members()) {
    if (member.name != name) continue;
    Reading reading{ReadStatus::kOk, {}};
    reading.status =
        zip.Read(member, limit, [&](std::string_view chunk) { reading.bytes.append(chunk); })
            .status;
    return reading;
  }
  ADD_FAILURE() << name << " is not in the archive";
  return {ReadStatus::kDamaged, {}};
}

TEST(ZipKeptMembers, ASecondReadGivesWhatTheFirstGave) {
  testing::Scratch scratch;
  // Stored members, so that a changed byte in BAD.TXT's data fails only its CRC.
  Python(scratch.path(),
         "import zipfile\n"
         "z = zipfile.ZipFile('T.ZIP', 'w', zipfile.ZIP_STORED)\n"
         "z.writestr('FILE_ID.DIZ', b'A small description\\r\\n')\n"
         "z.writestr('BAD.TXT', b'BADBADBADBADBAD')\n"
         "z.writestr('LARGE.TXT', bytes(range(256)) * 200)\n"
         "z.close()\n");
  std::string bytes = ReadBytes(scratch / "T.ZIP");
  bytes[bytes.find("BADBADBAD")] = 'X';
  WriteBytes(scratch / "T.ZIP", bytes);
  struct stat read_from {};
  const std::shared_ptr<ZipArchive> zip = ZipArchive::OpenInMemory(scratch / "T.ZIP", read_from);
  ASSERT_NE(zip, nullptr);
  const std::uint64_t any = ~std::uint64_t{0};
  for (const char* name : {"FILE_ID.DIZ", "BAD.TXT", "LARGE.TXT"}) {
    SCOPED_TRACE(name);
    const Reading first = ReadMember(*zip, name, any);
    const Reading second = ReadMember(*zip, name, any);
    EXPECT_EQ(second.status, first.status);
    EXPECT_EQ(second.bytes, first.bytes);
  }
  EXPECT_EQ(ReadMember(*zip, "FILE_ID.DIZ", any).bytes, "A small description\r\n");
  EXPECT_EQ(ReadMember(*zip, "BAD.TXT", any).status, ReadStatus::kDamaged);
  // A limit below the member's size refuses it as a fresh decoding does.
  EXPECT_EQ(ReadMember(*zip, "FILE_ID.DIZ", 5).status, ReadStatus::kTooLarge);
}

}  // namespace
}  // namespace quillar
