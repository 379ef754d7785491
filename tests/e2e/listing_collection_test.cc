// Whole runs over description shapes, the shared real-world archives, names that the command
// interpreter must take as plain text, and a scan of the current directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "listing_fixture.h"
#include "support/reads_counted.h"
#include "support/real_cases.h"

namespace quillar::testing {
namespace {

namespace fs = std::filesystem;

// Runs the whole program over archives, built on the spot or copied from a shared collection, and
// checks FILE.LST and the directories afterwards. Most tests fill ZIPS, set config fields and call
// Run, which writes QUIL.CFG just before it starts the program. Record builds the expected bytes
// of one record, while DosLines cuts a real listing at its CRLFs so that single lines can be
// measured. The fixture gives each test its own scratch directory, so no test depends on another.
std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The record of an archive dated 01-01-95.
std::string Record(const std::string& name, std::size_t size, std::vector<std::string> lines) {
  const std::string digits = std::to_string(size);
  // The name fills 13 columns and the size is right-aligned in 8, so with the date and its gaps
  // the text starts after 13 + 8 + 2 + 8 + 2 = 33 columns. A name must not exceed 13 characters,
  // since the subtraction is unsigned.
  std::string first = name + std::string(13 - name.size(), ' ') +
                      std::string(8 - digits.size(), ' ') + digits + "  01-01-95  ";
  std::string record = first + (lines.empty() ? "" : lines[0]) + "\r\n";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // 31 spaces and "| " make the same 33 columns, which keeps further lines under the first.
    record += std::string(31, ' ') + "| " + lines[i] + "\r\n";
  }
  return record + kSeparator;
}

TEST_F(ListingRunTest, DescriptionShapesThroughRealArchives) {
  std::string lf_only;
  std::vector<std::string> first_ten;
  for (int i = 1; i <= 12; ++i) {
    const std::string line = "Line " + std::to_string(i);
    lf_only += line + "\n";
    if (i <= 10) first_ten.push_back(line);
  }
  // The shapes cover one rule each: ten lines at most (S2), 45 characters a line (S3), control
  // characters dropped but the text after them kept (S4), and 0x1a as the end of the text (S6).
  // Empty lines vanish (S5, S8), yet a line of spaces stays (S7). The S6 literal is split because
  // "\x1aAf" would read on as one hex escape.
  struct Shape {
    std::string name;
    std::string diz;
    std::vector<std::string> lines;
  } shapes[] = {
      {"S1.ZIP",
       "\xC9\xCD\xCD\xBB\r\n\xBA Hi \xBA\r\n\xC8\xCD\xCD\xBC\r\n",
       {"\xC9\xCD\xCD\xBB", "\xBA Hi \xBA", "\xC8\xCD\xCD\xBC"}},
      {"S2.ZIP", lf_only, first_ten},
      {"S3.ZIP", std::string(60, 'w') + "\r\n", {std::string(45, 'w')}},
      {"S4.ZIP", "Tab\there\x1b[1m\r\n", {"Tabhere[1m"}},
      {"S5.ZIP", "\r\n\r\n", {}},
      {"S6.ARJ",
       "Before\r\n\x1a"
       "After\r\n",
       {"Before"}},
      {"S7.ARJ", "   \r\nText\r\n", {"   ", "Text"}},
      {"S8.ZIP", "\r\n\r\nAfter blank lines\r\n\r\n", {"After blank lines"}},
  };
  std::string expected;
  for (const Shape& s : shapes) {
    Archive(s.name, s.diz);
    // Record has the date 01-01-95 built in, so each file must carry it.
    Date("ZIPS/" + s.name, "199501011200");
    // Records are joined in the order S1 to S8, so the comparison also checks that the run lists
    // by name.
    expected += Record(s.name, scratch.Read("ZIPS/" + s.name)->size(), s.lines);
  }
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Listing(), expected);
}

TEST_F(ListingRunTest, SharedDescriptionsGiveCleanRecords) {
  QUILLAR_NEED_REALCASES();
  const fs::path diz_dir = *RealCasesDir() / "diz";
  int n = 0;
  for (const auto& entry : fs::directory_iterator(diz_dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string diz((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Archive("REAL" + std::to_string(++n) + ".ZIP", diz);
  }
  ASSERT_GT(n, 0);
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = DosLines(Listing());
  // A line that is only the indent and the bar closes a record, so n of them means one record for
  // each archive.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(31, ' ') + "| "), n);
  for (const std::string& line : lines) {
    // 33 columns before the text and at most 45 of text make 78.
    EXPECT_LE(line.size(), 78u) << line;
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) {
      // Without the cast, bytes above 127 would be negative where char is signed and would fail as
      // control characters.
      return static_cast<unsigned char>(c) >= 32;
    })) << line;
  }
  for (int i = 1; i <= n; ++i) {
    EXPECT_NE(Listing().find("REAL" + std::to_string(i) + ".ZIP "), std::string::npos);
  }
}

TEST_F(ListingRunTest, SharedArchivesGetARecordWhenTheyPassTheirTest) {
  QUILLAR_NEED_REALCASES();
  const fs::path shared = *RealCasesDir();
  int good = 0;
  int bad = 0;
  for (const char* sub : {"arj", "zip-legacy", "zip-other", "corrupt"}) {
    for (const auto& entry : fs::directory_iterator(shared / sub)) {
      fs::copy_file(entry.path(), scratch / "ZIPS" / entry.path().filename());
      // The copy takes over the mode of the shared file, so a read-only original would give an
      // archive without write permission.
      fs::permissions(scratch / "ZIPS" / entry.path().filename(), fs::perms::owner_write,
                      fs::perm_options::add);
      ++(std::string(sub) == "corrupt" ? bad : good);
    }
  }
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  // Every sound archive is expected to have no description, so this text counts their records;
  // damaged ones add none.
  EXPECT_EQ(Occurrences(Listing(), "== No Description Found =="), good) << Listing();
  EXPECT_EQ(Names(scratch / "BAD").size(), static_cast<std::size_t>(bad));
  EXPECT_EQ(Names(scratch / "ZIPS").size(), static_cast<std::size_t>(good));
}

// With the run's shortcuts, a sound archive is read once for its test and its description,
// and a damaged one once for its test: the workers that test ahead and the run never both
// read one.
TEST_F(ListingRunTest, EachArchiveIsReadOnceWithTheShortcuts) {
  if (std::getenv("QUILLAR_PLAIN") != nullptr) GTEST_SKIP() << "reads again without shortcuts";
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    names.push_back("A" + std::to_string(10 + i) + (i % 5 == 4 ? ".ARJ" : ".ZIP"));
    // Archives 3, 10, 17 and 24 are damaged, the four expected in BAD below; number 24 is also an
    // ARJ, so both formats occur among them.
    if (i % 7 == 3) {
      BrokenArchive(names.back());
    } else {
      Archive(names.back(), "Archive " + std::to_string(i) + "\r\n", 3000 + 100 * i);
    }
  }
  // Archives changed just now are read again when asked, in case they change again: these
  // are given time to settle, as an upload has by the time a run lists it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // Counting starts after the archives are made, because BrokenArchive reads its file back itself.
  ReadsCounted reads(scratch / "ZIPS");
  const RunResult r = Run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, int> counted = reads.Reads();
  for (const std::string& name : names) {
    // A name that was not counted gives 0 and fails here, where at() alone would throw.
    EXPECT_EQ(counted.count(name) ? counted.at(name) : 0, 1) << name;
  }
  EXPECT_EQ(Names(scratch / "BAD").size(), 4u);
}

TEST_F(ListingRunTest, NamesWithInterpreterCharactersReachItAsPlainText) {
  const std::vector<std::string> hosts = {"a b.zip", "100%.zip", "x>y.zip",
                                          "p|q.zip", "r&s.zip",  "t;u.zip"};
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    Archive("H" + std::to_string(i) + ".ZIP", "Archive " + std::to_string(i) + "\r\n");
    // The archive is made under a plain name and renamed through the file system, so the special
    // characters never pass through Sh.
    fs::rename(scratch / ("ZIPS/H" + std::to_string(i) + ".ZIP"), scratch / "ZIPS" / hosts[i]);
  }
  // An archive whose description is not found would now move to NODESC, so a name mangled during
  // extraction shows up there.
  config.NODESC = "Y";
  const std::set<std::string> root_before = Names(scratch.path());
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names(scratch / "ZIPS"), std::set<std::string>(hosts.begin(), hosts.end()));
  std::set<std::string> root_after = Names(scratch.path());
  // Run creates these two files after root_before was taken. Any other new entry is a failure:
  // "x>y.zip" taken as a redirection, for instance, could leave a file y.zip.
  root_after.erase("FILE.LST");
  root_after.erase("QUIL.CFG");
  EXPECT_EQ(root_after, root_before);
  EXPECT_TRUE(Names(scratch / "BAD").empty());
  EXPECT_TRUE(Names(scratch / "NODESC").empty());
  EXPECT_EQ(Occurrences(Listing(), kSeparator), static_cast<int>(hosts.size()));
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    EXPECT_NE(Listing().find("Archive " + std::to_string(i) + "\r\n"), std::string::npos);
  }
}

TEST_F(ListingRunTest, ScanOfTheCurrentDirectoryLeavesTheProgramsFilesAlone) {
  Archive("UTIL.ZIP", std::string("Handy\r\n"));
  fs::rename(scratch / "ZIPS/UTIL.ZIP", scratch / "UTIL.ZIP");
  config.NODESC = "Y";
  config.DUPCHECK = "Y";
  // Run always scans ZIPS, so this test starts the program itself and must write the configuration
  // first.
  scratch.Write("QUIL.CFG", config.Text());
  RunResult r = RunQuillar(scratch.path(), {"."});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* own : {"QUIL.CFG", "QUIL.DAT", "FILE.LST", "FILE.IDX"}) {
    EXPECT_TRUE(scratch.Exists(own)) << own;
  }
  // With NODESC "Y", the program's own files would land here if the scan took them for archives
  // without a description.
  EXPECT_TRUE(Names(scratch / "NODESC").empty());
  EXPECT_EQ(Occurrences(Listing(), kSeparator), 1);
  EXPECT_EQ(Occurrences(scratch.Read("FILE.IDX").value_or(""), "\r\n"), 2);  // seed and UTIL
  r = RunQuillar(scratch.path(), {"."});  // UTIL.ZIP is now a duplicate; FILE.IDX is not
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(scratch.Exists("FILE.IDX"));
  EXPECT_TRUE(scratch.Exists("QUIL.CFG"));
  // The first run recorded UTIL.ZIP in FILE.IDX, so the second one deletes it.
  EXPECT_FALSE(scratch.Exists("UTIL.ZIP"));
}

}  // namespace
}  // namespace quillar::testing
