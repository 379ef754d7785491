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

// An archive tested ahead lets its bytes go and keeps its small members: the extraction of
// its description takes it as kept; one that wants a member it did not keep, or a test that
// reads every member, reads the file again, and gets what a fresh reading gives.
TEST(ZipKeptMembers, AnArchiveThatLetItsBytesGoServesOnlyWhatItKept) {
  testing::Scratch scratch;
  Python(scratch.path(),
         "import zipfile\n"
         "z = zipfile.ZipFile('T.ZIP', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('FILE_ID.DIZ', b'A small description\\r\\n')\n"
         "z.writestr('LARGE.TXT', bytes(range(256)) * 200)\n"
         "z.close()\n");
  struct stat read_from {};
  const std::shared_ptr<ZipArchive> tested = ZipArchive::OpenInMemory(scratch / "T.ZIP", read_from);
  ASSERT_NE(tested, nullptr);
  const std::uint64_t any = ~std::uint64_t{0};
  for (const char* name : {"FILE_ID.DIZ", "LARGE.TXT"}) {
    EXPECT_EQ(ReadMember(*tested, name, any).status, ReadStatus::kOk) << name;
  }
  tested->LetBytesGo();
  KeptZipArchive kept;
  ZipArchive::Keep(kept, tested, read_from);

  struct Case {
    std::vector<std::string> wanted;
    bool whole;  // false: every member, as a test reads them
    bool taken_as_kept;
  };
  const Case cases[] = {
      {{"FILE_ID.DIZ"}, true, true},
      {{"file_id.diz"}, true, true},
      {{"*.DIZ", "NONE.TXT"}, true, true},
      {{"LARGE.TXT"}, true, false},
      {{"*.*"}, true, false},
      {{}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted.empty() ? "every member" : c.wanted[0]);
    KeptZipArchive copy = kept;
    std::string reason;
    const std::shared_ptr<ZipArchive> zip = ZipArchive::OpenShared(
        scratch / "T.ZIP", reason, &read_from, &copy, c.whole ? &c.wanted : nullptr);
    ASSERT_NE(zip, nullptr) << reason;
    EXPECT_EQ(zip == tested, c.taken_as_kept);
    EXPECT_EQ(ReadMember(*zip, "FILE_ID.DIZ", any).bytes, "A small description\r\n");
    if (!c.taken_as_kept) {
      const Reading large = ReadMember(*zip, "LARGE.TXT", any);
      EXPECT_EQ(large.status, ReadStatus::kOk);
      EXPECT_EQ(large.bytes.size(), 256u * 200);
    }
  }
}

}  // namespace
}  // namespace quillar
