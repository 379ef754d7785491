// Whole runs over LZH, ARC and RAR archives: untouched unless QUILLAR_FORMATS names them,
// then tested, described and listed as ZIP archives are.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "listing_fixture.h"
#include "support/old_archives.h"
#include "support/real_cases.h"

namespace quillar::testing {
namespace {

namespace fs = std::filesystem;

// Builds small archives in a scratch ZIPS directory, runs the whole program over it and checks
// what lands in FILE.LST, on the console, on standard error and in BAD. The fixture's helpers
// write archives in memory-made form and give them one fixed date, so that an expected record can
// be put together as text and compared byte for byte. Tests that run the program more than once
// over the same scratch first undo what the earlier run left, since FILE.LST and BAD carry over
// from one run to the next.
class OtherFormatsRunTest : public ListingRunTest {
 protected:
  void Lzh(const std::string& name, const std::vector<OldMember>& members) {
    scratch.Write("ZIPS/" + name, StoredLzh(members));
    // The fixed time stamp is what lets Record spell the date as 01-01-95; without it the listing
    // would change with the day of the test.
    Date("ZIPS/" + name, "199501011200");
  }
  void Arc(const std::string& name, const std::vector<OldMember>& members) {
    scratch.Write("ZIPS/" + name, StoredArc(members));
    Date("ZIPS/" + name, "199501011200");
  }
  // The record of a one-line description of an archive dated 1 January 1995.
  std::string Record(const std::string& name, const std::string& description) {
    // The size comes from the file as written, so Lzh or Arc must have run for this name first. It
    // is right-aligned to end at column 21: GOOD.LZH with a three-digit size gets 13 - 8 + 8 - 3 =
    // 10 blanks. Name and size together may not pass 21 characters, or the unsigned count wraps.
    const std::string size = std::to_string(scratch.Read("ZIPS/" + name)->size());
    return name + std::string(13 - name.size() + 8 - size.size(), ' ') + size + "  01-01-95  " +
           description + "\r\n" + kSeparator;
  }
  // A described archive and a damaged one of each format, and a sound ZIP.
  void Collection() {
    Lzh("GOOD.LZH", {{"FILE_ID.DIZ", "Lzh tools\r\n"}, {"DATA.TXT", "data"}});
    std::string broken = StoredLzh({{"FILE_ID.DIZ", "Broken lzh\r\n"}});
    // Members are stored uncompressed, so the text can be found in the archive. Flipping one bit
    // turns B into b: the length still fits and only the checksum disagrees.
    broken[broken.find("Broken")] ^= 0x20;
    scratch.Write("ZIPS/BROKEN.LZH", broken);
    Arc("GOOD.ARC", {{"FILE_ID.DIZ", "Arc tools\r\n"}, {"DATA.TXT", "data"}});
    std::string cut = StoredArc({{"FILE_ID.DIZ", "Cut arc\r\n"}});
    // The other kind of damage: the last five bytes are missing, so the archive ends early.
    scratch.Write("ZIPS/CUT.ARC", cut.substr(0, cut.size() - 5));
    Archive("ONE.ZIP", std::string("One zip\r\n"));
  }
};

TEST_F(OtherFormatsRunTest, WithoutTheSettingEveryByteStaysAsBefore) {
  Collection();
  const RunResult before = Run();
  const std::string listing = Listing();
  const std::string console = loop;
  // Nothing is tested or described: the damaged ones stay and are listed as well.
  EXPECT_EQ(Occurrences(listing, "== No Description Found =="), 4) << listing;
  EXPECT_TRUE(In("ZIPS", "BROKEN.LZH"));
  EXPECT_NE(listing.find("One zip"), std::string::npos);
  // An empty value and a list of other formats must both act like no setting at all.
  for (const char* value : {"", "ZIP,ARJ"}) {
    SCOPED_TRACE(std::string("QUILLAR_FORMATS=") + value);
    scratch.Write("FILE.LST", "");
    // A run appends to the FILE.LST it finds, so the list has to go before the two listings can be
    // compared whole.
    fs::remove(scratch / "FILE.LST");
    const RunResult again = Run({{"QUILLAR_FORMATS", value}});
    EXPECT_EQ(Listing(), listing);
    EXPECT_EQ(loop, console);
    EXPECT_EQ(again.err, before.err);
  }
}

TEST_F(OtherFormatsRunTest, NamedFormatsAreTestedDescribedAndListed) {
  Collection();
  // Lower case and a blank after the comma are accepted.
  const RunResult r = Run({{"QUILLAR_FORMATS", "lzh, ARC"}});
  EXPECT_EQ(r.status, 0) << r.err;
  // Everything ahead of ONE.ZIP must be exactly these two records, which also shows that neither
  // damaged archive was listed there, and that GOOD.ARC comes first although it was written later.
  EXPECT_EQ(Listing().substr(0, Listing().find("ONE.ZIP")),
            Record("GOOD.ARC", "Arc tools") + Record("GOOD.LZH", "Lzh tools"));
  EXPECT_TRUE(In("BAD", "BROKEN.LZH"));
  EXPECT_TRUE(In("BAD", "CUT.ARC"));
  EXPECT_TRUE(In("ZIPS", "GOOD.LZH"));
  EXPECT_NE(loop.find(Screen("{15/0}Testing ZIPS\\GOOD.LZH... {14/0}[ok]\n"
                             "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n"
                             "{9/0}" +
                             kEcho + "Lzh tools\n")),
            std::string::npos)
      << loop;
  EXPECT_NE(loop.find(Screen("{15/0}Testing ZIPS\\BROKEN.LZH... {12/0}\n{12/0}BAD CRC! "
                             "{7/0}Moved..\n")),
            std::string::npos)
      << loop;
  EXPECT_FALSE(scratch.Exists("FILE_ID.DIZ"));

  // An outside interpreter runs the same lines to the same end.
  const std::string listing = Listing();
  const std::string console = loop;
  fs::remove(scratch / "FILE.LST");
  // The first run moved the damaged pair to BAD; they go back so that the second run meets the
  // same collection.
  for (const char* name : {"BROKEN.LZH", "CUT.ARC"}) {
    fs::rename(scratch / "BAD" / name, scratch / "ZIPS" / name);
  }
  const RunResult outside =
      Run({{"QUILLAR_FORMATS", "lzh, ARC"}, {"COMSPEC", std::string(QUILCMD_BINARY)}});
  EXPECT_EQ(outside.status, 0) << outside.err;
  EXPECT_EQ(Listing(), listing);
  EXPECT_EQ(loop, console);
}

TEST_F(OtherFormatsRunTest, WithoutTestsTheDescriptionIsStillExtracted) {
  Lzh("GOOD.LZH", {{"FILE_ID.DIZ", "Lzh tools\r\n"}});
  config.TESTARC = "N";
  Run({{"QUILLAR_FORMATS", "LZH"}});
  EXPECT_NE(Listing().find("Lzh tools"), std::string::npos) << Listing();
}

TEST_F(OtherFormatsRunTest, AnUnknownExtensionIsOneWarning) {
  Lzh("GOOD.LZH", {{"FILE_ID.DIZ", "Lzh tools\r\n"}});
  const RunResult r = Run({{"QUILLAR_FORMATS", "LZH,XYZ,7Z"}});
  EXPECT_EQ(r.status, 0);
  // Both unknown names share one warning, in the order given, and LZH beside them still takes
  // effect.
  EXPECT_EQ(Occurrences(r.err, "quillar: warning: QUILLAR_FORMATS names XYZ, 7Z,"), 1) << r.err;
  EXPECT_NE(Listing().find("Lzh tools"), std::string::npos);
}

// A description that could leave the directory, or is too large, is never taken.
TEST_F(OtherFormatsRunTest, HostileDescriptionsAreRefused) {
  // The first three names carry a parent directory, a drive and a root. The last has a plain name
  // but 3002 bytes, over the limit of 2000 set below.
  const std::vector<std::vector<OldMember>> archives = {
      {{"..\\FILE_ID.DIZ", "Outside\r\n"}},
      {{"C:FILE_ID.DIZ", "Drive\r\n"}},
      {{"\\FILE_ID.DIZ", "Root\r\n"}},
      {{"FILE_ID.DIZ", std::string(3000, 'x') + "\r\n"}},
  };
  for (std::size_t i = 0; i < archives.size(); ++i) {
    Lzh("H" + std::to_string(i) + ".LZH", archives[i]);
  }
  const RunResult r = Run({{"QUILLAR_FORMATS", "LZH"}, {"QUILLAR_DIZ_LIMIT", "2000"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Occurrences(Listing(), "== No Description Found =="), 4) << Listing();
  // Where the parent-directory name would have landed.
  EXPECT_FALSE(fs::exists(scratch.path().parent_path() / "FILE_ID.DIZ"));
  EXPECT_FALSE(scratch.Exists("FILE_ID.DIZ"));
}

// The extraction line keeps the limit of every line the program runs.
TEST_F(OtherFormatsRunTest, AnExtractionLineOver124CharactersIsNotRun) {
  const std::string tail = " FILE_ID.DIZ > nul < QUIL.DAT";
  std::string scan = "ZIPS";
  // Counts the command, the path, one backslash, the five characters of A.LZH and the tail: 41
  // plus the path. From ZIPS that is 45, and steps of two reach 123; one more D makes 124 with a
  // path of 83. AB.LZH then needs 125, one too many.
  auto length = [&] { return std::string("LHA e ").size() + scan.size() + 1 + 5 + tail.size(); };
  while (length() < 123) scan += "\\D";
  if (length() == 123) scan += "D";
  ASSERT_EQ(length(), 124u);
  std::string host = scan;
  // The program is given the backslash form, while the host needs slashes to create the nested
  // directories.
  std::replace(host.begin(), host.end(), '\\', '/');
  scratch.MakeDirectory(host);
  scratch.Write(host + "/A.LZH", StoredLzh({{"FILE_ID.DIZ", "Fits\r\n"}}));
  scratch.Write(host + "/AB.LZH", StoredLzh({{"FILE_ID.DIZ", "Too long\r\n"}}));
  scratch.Write("QUIL.CFG", config.Text());
  const RunResult r = RunQuillar(scratch.path(), {scan}, {{"QUILLAR_FORMATS", "LZH"}});
  EXPECT_NE(Listing().find("Fits"), std::string::npos) << Listing();
  EXPECT_EQ(Listing().find("Too long"), std::string::npos) << Listing();
  EXPECT_NE(r.err.find("quillar: command line longer than 124 characters, not run: LHA e " + scan +
                       "\\AB.LZH FILE_ID.DIZ"),
            std::string::npos)
      << r.err;
}

TEST_F(OtherFormatsRunTest, RealArchivesOfEachFormat) {
  QUILLAR_NEED_REALCASES();
  const fs::path formats = *RealCasesDir() / "formats";
  // Two RAR archives whose names the reader would take for one volume set (the RAR 5 one
  // then fails): each is judged alone.
  fs::copy_file(formats / "sc-Rar2.rar", scratch / "ZIPS/NAME2.RAR");
  fs::copy_file(formats / "sc-Rar5-normal.rar", scratch / "ZIPS/NAME5.RAR");
  fs::copy_file(formats / "sc-Rar-malformed_512byte.rar", scratch / "ZIPS/PIECE.RAR");
  fs::copy_file(formats / "ua-store.zoo", scratch / "ZIPS/STORE.ZOO");
  fs::copy_file(formats / "ua-wrongcrc16.zoo", scratch / "ZIPS/WRONG.ZOO");
  fs::copy_file(formats / "lh-lha213-lh5.lzh", scratch / "ZIPS/LHA213.LZH");
  fs::copy_file(formats / "lh-regr-truncated.lzh", scratch / "ZIPS/CUT.LZH");
  // A copy takes over the permissions of its source, so read-only samples would give read-only
  // archives.
  for (const auto& entry : fs::directory_iterator(scratch / "ZIPS")) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  }
  const RunResult r = Run({{"QUILLAR_FORMATS", "LZH,RAR,ZOO"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names(scratch / "BAD"), (std::set<std::string>{"CUT.LZH", "PIECE.RAR", "WRONG.ZOO"}));
  EXPECT_EQ(Names(scratch / "ZIPS"),
            (std::set<std::string>{"LHA213.LZH", "NAME2.RAR", "NAME5.RAR", "STORE.ZOO"}));
  // Seven archives less the three in BAD: the four sound ones are listed, each without a
  // description.
  EXPECT_EQ(Occurrences(Listing(), "== No Description Found =="), 4) << Listing();
}

}  // namespace
}  // namespace quillar::testing
