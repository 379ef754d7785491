// Names recorded in groups: FILE.LST reaches the disk before the names of its records go
// to FILE.IDX.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duplicate_index_fixture.h"
#include "listing/record_writer.h"
#include "platform/interfaces/failure.h"
#include "run/index_cache.h"
#include "run/listed_identities.h"
#include "scan/duplicate_index.h"
#include "support/fake_disk_shortcuts.h"

namespace quillar {
namespace {

class GroupedIndexTest : public DuplicateIndexTest {
 protected:
  GroupedIndexTest() {
    state.index_cache = MakeIndexCache(/*expect_names=*/true);
    state.index_cache->UseShortcuts(disk, /*grouped=*/true);
    Index("12345678.123\r\n");
    fake.OpenAppend(1, "FILE.LST");
    state.RecordInIndex = 1;
  }
  void Record(const std::string& name) {
    Enter(name);
    ASSERT_EQ(CheckDuplicate(state), Step::TestArchive) << name;
    ASSERT_EQ(AppendToIndex(state), Step::FinishArchive) << name;
  }

  FakeDiskShortcuts disk{fake};
};

TEST_F(GroupedIndexTest, NamesReachTheIndexOnlyAfterTheirRecordsAreOnTheDisk) {
  Record("A.ZIP");
  Record("B.ZIP");
  Record("C.ZIP");
  EXPECT_EQ(IndexBytes(), "12345678.123\r\n");
  EXPECT_TRUE(fake.Flushes().empty());
  EXPECT_EQ(fake.own_files["listed-archives"], "");
  // A waiting name is a duplicate already, as it would be in the file. The group goes out
  // first, so that its files' identities are on the disk before the duplicate is judged.
  state.entry.Name = "C.ZIP";
  state.entry.FullPath = "C:\\ZIPS\\C.ZIP";
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  EXPECT_FALSE(fake.HasFile("C:\\ZIPS\\C.ZIP"));
  ASSERT_EQ(fake.Flushes().size(), 1u);
  EXPECT_EQ(fake.Flushes()[0], std::make_pair(1, true));
  EXPECT_EQ(IndexBytes(), "12345678.123\r\nA.ZIP\r\nB.ZIP\r\nC.ZIP\r\n");
  // The identities were recorded in one write, before the names.
  const std::vector<std::string> listed = fake.ReadOwnLines("listed-archives");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(listed[0].ends_with(" A.ZIP")) << listed[0];
  EXPECT_TRUE(listed[1].ends_with(" B.ZIP")) << listed[1];
  EXPECT_TRUE(listed[2].ends_with(" C.ZIP")) << listed[2];
  EXPECT_FALSE(fake.IsOpen(4));
  // The file found under the name is the one recorded: kept aside, never deleted.
  EXPECT_EQ(fake.Kept().size(), 1u);
  EXPECT_EQ(fake.Problems().size(), 1u);
  // Nothing waits any more.
  WriteIndexGroup(state);
  EXPECT_EQ(fake.Flushes().size(), 1u);
  // The copy stays current: the next group needs no reading of the file.
  Record("D.ZIP");
  WriteIndexGroup(state);
  EXPECT_EQ(state.index_cache->loads(), 1);
}

// A name that comes up again while it waits: the group goes out first, so that the very
// file listed is recognised and kept aside; when the group cannot be written, nothing is
// deleted. The identities are taken with the records, so a file put in the listed one's
// place while its name waited is another file: deleted, as a re-upload would be.
enum class Again { SameFile, ReplacedWhileWaiting, GroupFails };
struct WaitingCase {
  const char* what;
  Again again;
  bool left_in_place;
  bool kept_aside;
};

class WaitingNameTest : public GroupedIndexTest,
                        public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(WaitingNameTest, IsJudgedByItsRecordedFile) {
  const WaitingCase& c = GetParam();
  Record("A.ZIP");
  Record("C.ZIP");
  if (c.again == Again::ReplacedWhileWaiting) {
    Enter("C.ZIP");
    state.RecordInIndex = 1;
  } else {
    state.entry.Name = "C.ZIP";
    state.entry.FullPath = "C:\\ZIPS\\C.ZIP";
  }
  if (c.again == Again::GroupFails) fake.FailOn("FlushChannel", "FILE.LST", 1);
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  EXPECT_EQ(fake.HasFile("C:\\ZIPS\\C.ZIP"), c.left_in_place);
  EXPECT_EQ(fake.Kept().size(), c.kept_aside ? 1u : 0u);
  if (c.again == Again::GroupFails) {
    EXPECT_EQ(IndexBytes(), "12345678.123\r\n");
    ASSERT_EQ(fake.Problems().size(), 1u);
    EXPECT_NE(fake.Problems()[0].find("C:\\ZIPS\\C.ZIP not deleted"), std::string::npos)
        << fake.Problems()[0];
  } else {
    EXPECT_EQ(IndexBytes(), "12345678.123\r\nA.ZIP\r\nC.ZIP\r\n");
    EXPECT_EQ(fake.ReadOwnLines("listed-archives").size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitingNameTest,
                         ::testing::Values(WaitingCase{"SameFile", Again::SameFile, false, true},
                                           WaitingCase{"ReplacedWhileWaiting",
                                                       Again::ReplacedWhileWaiting, false, false},
                                           WaitingCase{"GroupFails", Again::GroupFails, true,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(GroupedIndexTest, AFullGroupIsWrittenAtOnce) {
  for (int i = 0; i < 500; ++i) Record("N" + std::to_string(i) + ".ZIP");
  EXPECT_EQ(fake.Flushes().size(), 1u);
  EXPECT_EQ(state.index_cache->waiting(), 0u);
  EXPECT_NE(IndexBytes().find("N499.ZIP\r\n"), std::string::npos);
}

TEST_F(GroupedIndexTest, EachNameIsRecordedWithItsOwnFileGroupAfterGroup) {
  // A full group, then a smaller one, then one whose second file is gone by its end: each
  // identity recorded is that of the name's own file as it was when its name was taken,
  // whatever the group before it held or the run did with the file afterwards.
  std::vector<std::string> names;
  for (int i = 0; i < 503; ++i) names.push_back("N" + std::to_string(i) + ".ZIP");
  for (const std::string& name : names) Record(name);
  WriteIndexGroup(state);
  Record("LAST.ZIP");
  Record("GONE.ZIP");
  const FileIdentity gone = *fake.Identify("C:\\ZIPS\\GONE.ZIP");
  fake.DeleteFiles("C:\\ZIPS\\GONE.ZIP");
  WriteIndexGroup(state);
  names.push_back("LAST.ZIP");
  const std::vector<std::string> listed = fake.ReadOwnLines("listed-archives");
  ASSERT_EQ(listed.size(), names.size() + 1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(listed[i], FormatListedLine(names[i], *fake.Identify("C:\\ZIPS\\" + names[i])));
  }
  EXPECT_EQ(listed.back(), FormatListedLine("GONE.ZIP", gone));
  EXPECT_NE(IndexBytes().find("LAST.ZIP\r\nGONE.ZIP\r\n"), std::string::npos);
}

TEST_F(GroupedIndexTest, RecordsThatMayNotBeOnTheDiskLeaveTheirNamesOut) {
  Record("A.ZIP");
  fake.FailOn("FlushChannel", "FILE.LST", 1);
  WriteIndexGroup(state);
  EXPECT_EQ(IndexBytes(), "12345678.123\r\n");
  ASSERT_EQ(fake.Problems().size(), 1u);
  EXPECT_NE(fake.Problems()[0].find("FILE.IDX"), std::string::npos);
  EXPECT_FALSE(fake.IsOpen(4));
}

TEST_F(GroupedIndexTest, IdentitiesThatCannotBeRecordedLeaveTheNamesOut) {
  Record("A.ZIP");
  fake.FailOn("AppendOwnLine", "listed-archives", 1);
  WriteIndexGroup(state);
  EXPECT_EQ(IndexBytes(), "12345678.123\r\n");
  EXPECT_EQ(fake.Problems().size(), 1u);
}

TEST_F(GroupedIndexTest, AnIndexThatCannotTakeTheNameFailsForItsOwnArchive) {
  fake.SetReadOnly("FILE.IDX", true);
  Enter("A.ZIP");
  ASSERT_EQ(CheckDuplicate(state), Step::TestArchive);
  EXPECT_THROW(AppendToIndex(state), Failure);
}

// A large index is read for the names of the captured listing only; a name the listing does
// not hold (the listing changed under the run) has the index read whole, after the waiting
// names are written, so that they count as the file's lines.
TEST_F(GroupedIndexTest, ALargeIndexIsReadForTheListedNamesOnly) {
  std::string index = "12345678.123\r\n";
  for (int i = 0; i < 20000; ++i) index += "X" + std::to_string(1000000 + i) + ".ZIP\r\n";
  ASSERT_GE(index.size(), DuplicateIndexCache::kExpectedFrom);
  Index(index + "B.ZIP\r\n");
  fake.SetFile("!!!!!!!!.TMP",
               "\r\n Directory of C:\\ZIPS\r\n\r\n"
               "A        ZIP    15580  05-31-94  12:00\r\n"
               "B        ZIP    15580  05-31-94  12:00\r\n"
               "        2 file(s)      31160 bytes\r\n");
  Record("A.ZIP");
  EXPECT_TRUE(state.index_cache->expected_only());
  EXPECT_EQ(state.index_cache->lines().distinct(), 2u);
  EXPECT_FALSE(fake.IsOpen(kExpectedNamesChannel));
  Enter("B.ZIP");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  Enter("A.ZIP");  // waiting in the group
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  EXPECT_EQ(state.index_cache->loads(), 1);

  Enter("C.ZIP");
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);
  EXPECT_FALSE(state.index_cache->expected_only());
  EXPECT_EQ(state.index_cache->loads(), 2);
  EXPECT_EQ(IndexBytes(), index + "B.ZIP\r\nA.ZIP\r\n");
  EXPECT_EQ(state.index_cache->lines().Count("A.ZIP"), 1);
  EXPECT_EQ(state.index_cache->lines().Count("X1000000.ZIP"), 1);
}

// Gathering the names of a listing costs several times reading as many bytes of the index:
// a listing more than a quarter of the index's size has the index read whole.
TEST_F(GroupedIndexTest, AListingNearTheIndexInSizeHasTheIndexReadWhole) {
  std::string index = "12345678.123\r\n";
  for (int i = 0; i < 20000; ++i) index += "X" + std::to_string(1000000 + i) + ".ZIP\r\n";
  Index(index);
  std::string listing;
  while (listing.size() <= index.size() / 4)
    listing += "B        ZIP    15580  05-31-94  12:00\r\n";
  fake.SetFile("!!!!!!!!.TMP", listing);
  Enter("X1000007.ZIP");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
  EXPECT_FALSE(state.index_cache->expected_only());
  EXPECT_EQ(state.index_cache->lines().distinct(), 20001u);
}

// A closed group waits for its records and identities on the disk while the run goes on: its
// names go to FILE.IDX only after both waits have ended, in the order the names came.
class ClosedGroupTest : public GroupedIndexTest {
 protected:
  ClosedGroupTest() { disk.hold_disk_flushes = true; }
  // Fills one group, which closes at its last name.
  void FillGroup() {
    for (int i = 0; i < 500; ++i) Record("N" + std::to_string(i) + ".ZIP");
  }
  // The index lines written after the seed.
  std::size_t IndexNames() const {
    std::size_t lines = 0;
    for (const char c : IndexBytes()) lines += c == '\n';
    return lines - 1;
  }
  // True when every name written to FILE.IDX came after both waits for the disk had ended.
  bool NamesFollowTheirFlushes() const {
    int ended = 0;
    for (const std::string& event : fake.DiskEvents()) {
      if (event.starts_with("ended ")) ++ended;
      if (event.starts_with("index ") && ended < 2) return false;
    }
    return ended >= 2;
  }
};

TEST_F(ClosedGroupTest, NamesWaitForBothFlushesWithoutStoppingTheRun) {
  FillGroup();
  EXPECT_EQ(state.index_cache->waiting(), 500u);
  Record("A.ZIP");  // the waits have not ended: nothing is written, and nothing waited
  EXPECT_EQ(IndexNames(), 0u);
  EXPECT_EQ(fake.ReadOwnLines("listed-archives").size(), 500u);
  EXPECT_EQ(disk.flushes_waited_for(), 0);
  disk.EndDiskFlushes();
  Record("B.ZIP");  // the next archive finds them ended
  EXPECT_EQ(IndexNames(), 500u);
  EXPECT_TRUE(NamesFollowTheirFlushes());
  EXPECT_EQ(disk.flushes_waited_for(), 0);
  EXPECT_EQ(state.index_cache->waiting(), 2u);
  EXPECT_EQ(state.index_cache->loads(), 1);  // the copy stayed current
  WriteIndexGroup(state);
  EXPECT_TRUE(IndexBytes().ends_with("N499.ZIP\r\nA.ZIP\r\nB.ZIP\r\n"));
  // The names written count in the lookups.
  Enter("N7.ZIP");
  EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
}

TEST_F(ClosedGroupTest, AFullGroupBehindOneOnItsWayGrowsInsteadOfWaiting) {
  FillGroup();
  for (int i = 0; i < 500; ++i) Record("M" + std::to_string(i) + ".ZIP");
  Record("A.ZIP");
  EXPECT_EQ(state.index_cache->waiting(), 1001u);
  EXPECT_EQ(IndexNames(), 0u);
  EXPECT_EQ(disk.flushes_waited_for(), 0);
  disk.EndDiskFlushes();
  Record("B.ZIP");  // the first group is written, the second closes behind it
  EXPECT_EQ(IndexNames(), 500u);
  EXPECT_EQ(state.index_cache->waiting(), 502u);
  WriteIndexGroup(state);
  EXPECT_NE(IndexBytes().find("N499.ZIP\r\nM0.ZIP\r\n"), std::string::npos);
  EXPECT_TRUE(IndexBytes().ends_with("M499.ZIP\r\nA.ZIP\r\nB.ZIP\r\n"));
  EXPECT_TRUE(NamesFollowTheirFlushes());
}

// What needs the names waits for them: the end of the run, and a lookup that finds one of
// them (its file's identity must be on the disk before it is judged).
enum class Need { EndOfRun, WaitingNameFound };
struct NeedCase {
  const char* what;
  Need need;
};
class NeededGroupTest : public ClosedGroupTest, public ::testing::WithParamInterface<NeedCase> {};

TEST_P(NeededGroupTest, IsWaitedFor) {
  FillGroup();
  Record("A.ZIP");
  if (GetParam().need == Need::EndOfRun) {
    WriteIndexGroup(state);
    EXPECT_TRUE(IndexBytes().ends_with("N499.ZIP\r\nA.ZIP\r\n"));
  } else {
    state.entry.Name = "N3.ZIP";
    state.entry.FullPath = "C:\\ZIPS\\N3.ZIP";
    EXPECT_EQ(CheckDuplicate(state), Step::FinishArchive);
    EXPECT_EQ(fake.Kept().size(), 1u);  // the very file listed: kept aside
    EXPECT_EQ(IndexNames(), 501u);
  }
  EXPECT_GE(disk.flushes_waited_for(), 2);
  EXPECT_TRUE(NamesFollowTheirFlushes());
}

INSTANTIATE_TEST_SUITE_P(Cases, NeededGroupTest,
                         ::testing::Values(NeedCase{"EndOfRun", Need::EndOfRun},
                                           NeedCase{"WaitingNameFound", Need::WaitingNameFound}),
                         [](const auto& info) { return std::string(info.param.what); });

// A wait for the disk that fails keeps its group's names out of FILE.IDX and out of the
// lookups; it is reported and the names behind it still go in.
struct FailedFlushCase {
  const char* what;
  const char* operation;
  const char* file;
};
class FailedFlushTest : public ClosedGroupTest,
                        public ::testing::WithParamInterface<FailedFlushCase> {};

TEST_P(FailedFlushTest, KeepsTheGroupOut) {
  fake.FailOn(GetParam().operation, GetParam().file, 1);
  FillGroup();
  disk.EndDiskFlushes();
  Record("A.ZIP");
  EXPECT_EQ(IndexNames(), 0u);
  ASSERT_EQ(fake.Problems().size(), 1u);
  EXPECT_TRUE(fake.Problems()[0].starts_with("cannot record the last archives in FILE.IDX: "))
      << fake.Problems()[0];
  WriteIndexGroup(state);
  EXPECT_EQ(IndexBytes(), "12345678.123\r\nA.ZIP\r\n");
  Enter("N0.ZIP");
  EXPECT_EQ(CheckDuplicate(state), Step::TestArchive);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedFlushTest,
                         ::testing::Values(FailedFlushCase{"Records", "FlushChannel", "FILE.LST"},
                                           FailedFlushCase{"Identities", "AppendOwnLine",
                                                           "listed-archives"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillar

namespace quillar {
namespace {

// The log that tells the records reaches the disk before they do, and the next record waits
// until the group before is there: what a power cut leaves of FILE.LST is always told in the
// log. The names go out last, the log telling where first.
TEST_F(GroupedIndexTest, TheLogGoesToTheDiskBeforeTheRecordsItTells) {
  disk.hold_disk_flushes = true;
  for (int i = 0; i < 500; ++i) Record("N" + std::to_string(i) + ".ZIP");
  ASSERT_EQ(fake.DiskEvents().size(), 1u);
  EXPECT_EQ(fake.DiskEvents()[0], "synced pending-records");
  // The group waits for the disk; the next record waits for the group's records.
  state.index_cache->WaitForRecords();
  ASSERT_EQ(fake.DiskEvents().size(), 2u);
  EXPECT_EQ(fake.DiskEvents()[1], "ended FILE.LST");
  disk.EndDiskFlushes();
  WriteIndexGroup(state);
  const std::string log = fake.own_files["pending-records"];
  EXPECT_NE(log.find("\nN 500 14 ~"), std::string::npos) << log.substr(log.size() - 200);
  EXPECT_EQ(fake.DiskEvents().back(), "index N499.ZIP");
}

}  // namespace
}  // namespace quillar

namespace quillar {
namespace {

class HeldRecordsTest : public GroupedIndexTest {
 protected:
  void WriteRecord(int number) {
    Enter("N" + std::to_string(number) + ".ZIP");
    ASSERT_EQ(CheckDuplicate(state), Step::TestArchive);
    state.entry.Size = "    1234";
    state.entry.Date = "05-31-94";
    state.DescriptionCount = 1;
    state.DescriptionLines.assign(2, "");
    state.DescriptionLines[1] = "About " + state.entry.Name;
    WriteListingRecord(state);
    ASSERT_EQ(AppendToIndex(state), Step::FinishArchive);
  }
  // How many records FILE.LST holds, each checked against the log's entry of its offset.
  std::size_t RecordsTold() {
    const std::string list = fake.File("FILE.LST").value_or("");
    std::vector<std::uint64_t> told;
    const std::string& log = fake.own_files["pending-records"];
    for (std::size_t at = log.find("\nR "); at != std::string::npos;
         at = log.find("\nR ", at + 1)) {
      const std::size_t offset = log.find(' ', at + 3) + 1;
      told.push_back(std::stoull(log.substr(offset, log.find(' ', offset) - offset)));
    }
    std::size_t records = 0;
    for (std::size_t at = 0; at < list.size(); at = list.find("\r\n", at) + 2) {
      if (list[at] != 'N') continue;
      EXPECT_LT(records, told.size()) << "a record the log does not tell, at " << at;
      if (records < told.size()) {
        EXPECT_EQ(told[records], at);
      }
      ++records;
    }
    return records;
  }
  static std::string Names(int from, int to) {
    std::string names;
    for (int i = from; i < to; ++i) names += "N" + std::to_string(i) + ".ZIP\r\n";
    return names;
  }
};

// Where names go in groups, records wait in memory with their lines of the log and go out
// together, the log's lines first: at every moment each record in FILE.LST is told in the
// log where it lies, a group's records are all in FILE.LST before the log goes to the disk,
// and no record is written while the group before is on its way there.
TEST_F(HeldRecordsTest, FollowTheirLogAndWaitForTheGroupBefore) {
  disk.hold_disk_flushes = true;
  for (int i = 0; i < 3; ++i) WriteRecord(i);
  EXPECT_EQ(RecordsTold(), 0u);  // held: a kill now leaves neither record nor entry
  for (int i = 3; i < 500; ++i) WriteRecord(i);
  // The group closed: its records were written before the log went to the disk.
  ASSERT_FALSE(fake.DiskEvents().empty());
  EXPECT_EQ(fake.DiskEvents()[0], "synced pending-records");
  EXPECT_EQ(RecordsTold(), 500u);
  // Its records are on their way to the disk: the next ones wait in memory meanwhile.
  for (int i = 500; i < 503; ++i) WriteRecord(i);
  EXPECT_EQ(RecordsTold(), 500u);
  WriteIndexGroup(state);
  EXPECT_EQ(RecordsTold(), 503u);
  EXPECT_EQ(IndexBytes(), "12345678.123\r\n" + Names(0, 503));
}

// Held records whose lines of the log or whose bytes cannot be written: none of them goes
// to FILE.LST, none of their names to FILE.IDX (the next run lists those archives once),
// one line says so, and the next record goes in as usual.
struct HeldFailureCase {
  const char* what;
  const char* operation;
  const char* file;
};

class HeldFailureTest : public HeldRecordsTest,
                        public ::testing::WithParamInterface<HeldFailureCase> {};

TEST_P(HeldFailureTest, LeavesNeitherRecordsNorNames) {
  for (int i = 0; i < 3; ++i) WriteRecord(i);
  fake.FailOn(GetParam().operation, GetParam().file, 1);
  WriteIndexGroup(state);
  EXPECT_EQ(RecordsTold(), 0u);
  EXPECT_EQ(IndexBytes(), "12345678.123\r\n");
  ASSERT_EQ(fake.Problems().size(), 1u);
  EXPECT_TRUE(fake.Problems()[0].starts_with("cannot record the last archives in FILE.IDX: "))
      << fake.Problems()[0];
  WriteRecord(3);
  WriteIndexGroup(state);
  EXPECT_EQ(RecordsTold(), 1u);
  EXPECT_EQ(IndexBytes(), "12345678.123\r\n" + Names(3, 4));
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldFailureTest,
                         ::testing::Values(HeldFailureCase{"LogLines", "AppendOwnText",
                                                           "pending-records"},
                                           HeldFailureCase{"Records", "WriteLine", "FILE.LST"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillar
