// Whole runs where an archive could be lost: a copy that fails, a second run over the same
// directory, a name already taken where an archive is sent, and a run killed on the way.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/index_fixture.h"

namespace quillar::testing {
namespace {

namespace fs = std::filesystem;

class SafekeepingTest : public IndexRunTest {
 protected:
  /// A run under a file-size limit of `bytes`: a longer write fails with "File too large".
  RunResult RunWithFileSizeLimit(unsigned long bytes) {
    scratch.Write("QUIL.CFG", config.Text());
    RunOptions options;
    options.args = {"ZIPS"};
    options.cwd = scratch.path();
    options.file_size_limit = bytes;
    RunResult r = RunProgram(QUILLAR_BINARY, options);
    CheckListingExports(scratch.path());
    loop = Loop(r.out);
    return r;
  }
  /// The files kept in the scanned directory's hidden folder (in its run folders), by name,
  /// with their bytes.
  std::map<std::string, std::string> Kept() const {
    std::map<std::string, std::string> kept;
    const fs::path own = scratch / "ZIPS/.quillar-kept";
    if (!fs::is_directory(own)) return kept;
    for (const auto& folder : fs::directory_iterator(own)) {
      if (!folder.is_directory()) continue;
      for (const auto& file : fs::directory_iterator(folder.path())) {
        kept[file.path().filename().string()] =
            *scratch.Read(fs::relative(file.path(), scratch.path()).string());
      }
    }
    return kept;
  }
  /// The names in a directory of the scratch collection, hidden ones included.
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch / dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Bytes(const std::string& relative) const {
    return scratch.Read(relative).value_or("<missing>");
  }
};

// A tmpfs mounted over a directory of the collection for one case, unmounted at its end.
class Mount {
 public:
  Mount(const fs::path& at, unsigned long flags, const std::string& options)
      : at_(at), mounted_(::mount("tmpfs", at.c_str(), "tmpfs", flags, options.c_str()) == 0) {}
  ~Mount() {
    if (mounted_) ::umount(at_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_;
};

// The copy of BIG.ZIP (200 KB) cannot be made; SMALL.ZIP's can, except on a read-only
// COPYDIR. A failed copy leaves nothing in COPYDIR and no name in FILE.IDX, says why on
// standard error and gives exit status 1; the console is COPY's own report. A later run with
// room handles BIG.ZIP again and deletes nothing.
TEST_F(SafekeepingTest, CopyThatFailsRecordsNothingAndLeavesNoPartialFile) {
  struct Case {
    const char* what;
    const char* reason;         // the system's word for it
    const char* mount_options;  // nothing: a file-size limit instead of a mount
    unsigned long mount_flags;
    bool small_copied;
  };
  const Case cases[] = {
      {"file-size limit", "File too large", nullptr, 0, true},
      {"full COPYDIR", "No space left on device", "size=64k", 0, true},
      {"read-only COPYDIR", "Read-only file system", "size=1m", MS_RDONLY, false},
  };
  config.COPYMODE = "Y";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* file : {"FILE.IDX", "FILE.LST"}) fs::remove(scratch / file);
    fs::remove_all(scratch / ".quillar");
    fs::remove_all(scratch / "COPY");
    scratch.MakeDirectory("COPY");
    Archive("BIG.ZIP", std::string("Big\r\n"), 200000);
    Archive("SMALL.ZIP", std::string("Small\r\n"));
    const std::string big = Bytes("ZIPS/BIG.ZIP");
    RunResult r;
    {
      std::optional<Mount> mount;
      if (c.mount_options != nullptr) {
        mount.emplace(scratch / "COPY", c.mount_flags, c.mount_options);
        if (!mount->mounted()) continue;  // no right to mount here
      }
      r = c.mount_options != nullptr ? Run() : RunWithFileSizeLimit(32768);
      EXPECT_EQ(r.status, 1);
      const std::vector<std::string> expected_copies =
          c.small_copied ? std::vector<std::string>{"SMALL.ZIP"} : std::vector<std::string>{};
      EXPECT_EQ(Names("COPY"), expected_copies);
      if (c.small_copied) {
        EXPECT_EQ(Bytes("COPY/SMALL.ZIP"), Bytes("ZIPS/SMALL.ZIP"));
      }
    }
    EXPECT_EQ(Index(), c.small_copied ? "12345678.123\r\nSMALL.ZIP\r\n" : "12345678.123\r\n");
    const std::string report = "quillar: COPY ZIPS\\BIG.ZIP COPY < nul: Cannot copy ";
    EXPECT_EQ(r.err.rfind(report, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("BIG.ZIP is not recorded in FILE.IDX\n"), std::string::npos) << r.err;
    EXPECT_EQ(Occurrences(FailureReports(r.err), "\n"), c.small_copied ? 1 : 2) << r.err;
    EXPECT_EQ(loop, Screen("{15/0}Testing ZIPS\\BIG.ZIP... {14/0}[ok]\n"
                           "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n{9/0}" +
                           kEcho + "Big\n\n        0 file(s) copied\r\n" +
                           "{15/0}Testing ZIPS\\SMALL.ZIP... {14/0}[ok]\n"
                           "{15/0}Extracting FILE_ID.DIZ... {14/0}[ok]\n{9/0}" +
                           kEcho + "Small\n\n        " + (c.small_copied ? "1" : "0") +
                           " file(s) copied\r\n"));

    // With room in COPYDIR the next run lists BIG.ZIP again and copies it; it deletes nothing.
    const RunResult again = Run();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Bytes("ZIPS/BIG.ZIP"), big);
    EXPECT_EQ(Bytes("COPY/BIG.ZIP"), big);
    EXPECT_EQ(Index(), c.small_copied ? "12345678.123\r\nSMALL.ZIP\r\nBIG.ZIP\r\n"
                                      : "12345678.123\r\nBIG.ZIP\r\nSMALL.ZIP\r\n");
  }
}

// The archives the first run listed are the very files the second run meets: they leave the
// scanned directory as duplicates, but into ".quillar", not deleted. BETA.ZIP was uploaded
// anew under its name, and OLD.ZIP was recorded before identities were kept: both deleted.
// A line cut short by an earlier kill in the identity file changes nothing.
TEST_F(SafekeepingTest, SecondRunKeepsTheListedArchivesAndReuploadsWithOtherBytes) {
  Zip("ALPHA.ZIP");
  Zip("BETA.ZIP");
  Zip("DELTA.ZIP", "Uploaded once\r\n");
  Zip("OLD.ZIP");
  scratch.Write("FILE.IDX", "OLD.ZIP\r\n");
  scratch.Write(".quillar/listed-archives", "64768 12 34");  // torn by a kill
  ASSERT_EQ(Run().status, 0);
  EXPECT_FALSE(InZips("OLD.ZIP"));
  EXPECT_EQ(Kept().size(), 0u);
  const std::string alpha = Bytes("ZIPS/ALPHA.ZIP");
  const std::string delta = Bytes("ZIPS/DELTA.ZIP");
  const std::string index = Index();
  const std::string listing = Listing();

  // BETA.ZIP comes again with other bytes, DELTA.ZIP as another file with the same bytes.
  Zip("BETA.ZIP", "Uploaded again\r\n");
  const std::string beta = Bytes("ZIPS/BETA.ZIP");
  fs::remove(scratch / "ZIPS/DELTA.ZIP");
  scratch.Write("ZIPS/DELTA.ZIP", delta);
  Zip("GAMMA.ZIP");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(loop.substr(0, (Block("ALPHA.ZIP") + Block("BETA.ZIP") + Block("DELTA.ZIP")).size()),
            Block("ALPHA.ZIP") + Block("BETA.ZIP") + Block("DELTA.ZIP"))
      << loop;
  EXPECT_EQ(Occurrences(r.out, " Duplicate Removed "), 3);
  // Kept beside where it lay, in a hidden folder: a rename on its own file system.
  EXPECT_EQ(Names("ZIPS"), (std::vector<std::string>{".quillar-kept", "GAMMA.ZIP"}));
  EXPECT_EQ(Kept(), (std::map<std::string, std::string>{{"ALPHA.ZIP", alpha}, {"BETA.ZIP", beta}}));
  const std::string reports = FailureReports(r.err);
  EXPECT_EQ(Occurrences(reports, "\n"), 2) << r.err;
  EXPECT_EQ(reports.rfind("quillar: ZIPS\\ALPHA.ZIP is the archive already listed as ALPHA.ZIP", 0),
            0u)
      << r.err;
  EXPECT_NE(reports.find("quillar: ZIPS\\BETA.ZIP is listed as BETA.ZIP in FILE.IDX but its bytes "
                         "differ: kept as " +
                         (scratch / "ZIPS/.quillar-kept/").string()),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("kept as " + (scratch / "ZIPS/.quillar-kept/").string()), std::string::npos)
      << r.err;
  EXPECT_EQ(Index(), index + "GAMMA.ZIP\r\n");
  ASSERT_EQ(Listing().substr(0, listing.size()), listing);
  EXPECT_EQ(Occurrences(Listing(), "ALPHA.ZIP"), 1);
  EXPECT_EQ(Occurrences(Listing(), "BETA.ZIP"), 1);
  EXPECT_EQ(Occurrences(Listing(), "GAMMA.ZIP"), 1);

  // The kept upload, back under its name, is kept again: its bytes are still not listed.
  scratch.Write("ZIPS/BETA.ZIP", beta);
  const RunResult again = Run();
  EXPECT_EQ(Occurrences(FailureReports(again.err), "but its bytes differ"), 1) << again.err;
  EXPECT_FALSE(InZips("BETA.ZIP"));
  EXPECT_EQ(Index(), index + "GAMMA.ZIP\r\n");
}

// A file under a new name with the bytes of a listed archive is listed, with one line naming
// that archive; identity lines of an older version, without digests, delete a re-upload under
// their name as before.
TEST_F(SafekeepingTest, BytesOfAListedArchiveUnderANewNameAndOldLinesWithoutDigests) {
  Zip("ALPHA.ZIP");
  ASSERT_EQ(Run().status, 0);
  const std::string alpha = Bytes("ZIPS/ALPHA.ZIP");
  const std::string lines = Bytes(".quillar/listed-archives");
  ASSERT_NE(lines.find(" ALPHA.ZIP sha256="), std::string::npos) << lines;

  scratch.Write("ZIPS/COPY.ZIP", alpha);
  RunResult r = Run();
  EXPECT_EQ(Occurrences(r.out, " Duplicate Removed "), 1);  // ALPHA.ZIP itself, kept
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Occurrences(r.err,
                        "quillar: warning: ZIPS\\COPY.ZIP has the same bytes as the "
                        "archive listed as ALPHA.ZIP in FILE.IDX\n"),
            1)
      << r.err;
  EXPECT_EQ(Occurrences(Index(), "COPY.ZIP\r\n"), 1);
  EXPECT_EQ(Occurrences(Listing(), "COPY.ZIP"), 1);

  // The digests cut off, as an older version wrote the lines: a re-upload with other bytes
  // is deleted as a duplicate.
  std::string old;
  for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = lines.substr(at, end - at);
    old += line.substr(0, line.find(" sha256=")) + "\n";
  }
  scratch.Write(".quillar/listed-archives", old);
  fs::remove(scratch / "ZIPS/ALPHA.ZIP");
  fs::remove(scratch / "ZIPS/COPY.ZIP");
  Zip("ALPHA.ZIP", "Other bytes\r\n");
  r = Run();
  EXPECT_EQ(Occurrences(r.out, " Duplicate Removed "), 1);
  EXPECT_FALSE(InZips("ALPHA.ZIP"));
  // Only the very file the first run listed, kept by the second.
  EXPECT_EQ(Kept(), (std::map<std::string, std::string>{{"ALPHA.ZIP", alpha}}));
  EXPECT_EQ(FailureReports(r.err), "") << r.err;
}

// The batch's move of a damaged archive and the move of one without description find their
// name taken: both files stay, the archive leaves under the next free name, said on standard
// error; the console is that of an archive moved away.
TEST_F(SafekeepingTest, TakenNameWhereAnArchiveIsSentKeepsBothFiles) {
  config.NODESC = "Y";
  config.DUPCHECK = "N";
  BrokenArchive("BROKEN.ZIP");
  Zip("NODIZ.ZIP", "");
  const std::string broken = Bytes("ZIPS/BROKEN.ZIP");
  const std::string nodiz = Bytes("ZIPS/NODIZ.ZIP");
  scratch.Write("BAD/BROKEN.ZIP", "the earlier one");
  scratch.Write("NODESC/NODIZ.ZIP", "the earlier one");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Names("ZIPS"), std::vector<std::string>{});
  struct Where {
    const char* dir;
    const char* taken;
    const char* placed_as;
    const std::string& bytes;
  };
  for (const Where& w : {Where{"BAD", "BROKEN.ZIP", "BROKEN~1.ZIP", broken},
                         Where{"NODESC", "NODIZ.ZIP", "NODIZ~1.ZIP", nodiz}}) {
    EXPECT_EQ(Bytes(std::string(w.dir) + "/" + w.taken), "the earlier one");
    EXPECT_EQ(Bytes(std::string(w.dir) + "/" + w.placed_as), w.bytes);
    EXPECT_NE(r.err.find(std::string("ZIPS\\") + w.taken + " moved as "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::string(w.dir) + "\\" + w.placed_as + "\n"), std::string::npos)
        << r.err;
  }
  EXPECT_EQ(Occurrences(FailureReports(r.err), "\n"), 2) << r.err;
  EXPECT_EQ(r.err.rfind("quillar: ", 0), 0u) << r.err;
  EXPECT_EQ(Listing(), "");
  const std::size_t file_not_found = loop.find("File not found - ");
  ASSERT_NE(file_not_found, std::string::npos) << loop;
  EXPECT_EQ(loop.substr(0, file_not_found),
            Screen("{15/0}Testing ZIPS\\BROKEN.ZIP... {12/0}\n{12/0}BAD CRC! {7/0}Moved..\n"));
  EXPECT_NE(loop.find(Screen("{12/0}\n{9/0}NO DESC! {7/0}Moved..\n")), std::string::npos) << loop;
}

// A copy-mode run killed before or after each command it runs, then a complete run: every
// archive is still in the scanned directory or kept in its hidden folder, byte for byte, and
// every archive has a whole copy in COPYDIR.
TEST_F(SafekeepingTest, KilledCopyModeRunThenACompleteRunLosesNothing) {
  config.COPYMODE = "Y";
  const std::vector<std::string> names = {"ONE.ZIP", "TWO.ZIP", "THREE.ARJ"};
  for (const std::string& name : names) Archive(name, std::string("About " + name + "\r\n"), 5000);
  std::map<std::string, std::string> originals;
  for (const std::string& name : names) originals[name] = Bytes("ZIPS/" + name);
  // The wrapper counts the command lines and kills the program at the chosen one.
  scratch.Write(
      "wrapper.sh",
      "#!/bin/sh\n"
      "n=$(($(cat count 2>/dev/null || echo 0) + 1)); echo $n > count\n"
      "if [ $n = \"$KILL_AT\" ] && [ \"$KILL_WHEN\" = before ]; then kill -9 $PPID; exit; fi\n"
      "'" QUILCMD_BINARY
      "' \"$@\"\n"
      "if [ $n = \"$KILL_AT\" ]; then kill -9 $PPID; fi\n");
  Sh("chmod +x '" + (scratch / "wrapper.sh").string() + "'");
  int commands = 0;
  for (int at = 1; commands == 0 || at <= commands + 1; ++at) {
    for (const char* when : {"before", "after"}) {
      SCOPED_TRACE(std::string(when) + " command " + std::to_string(at));
      for (const char* file : {"FILE.IDX", "FILE.LST", "count"}) fs::remove(scratch / file);
      fs::remove_all(scratch / ".quillar");
      fs::remove_all(scratch / "COPY");
      scratch.MakeDirectory("COPY");
      for (const std::string& name : names) {
        if (!InZips(name)) scratch.Write("ZIPS/" + name, originals[name]);
      }
      const RunResult killed = Run({{"COMSPEC", (scratch / "wrapper.sh").string()},
                                    {"KILL_AT", std::to_string(at)},
                                    {"KILL_WHEN", when}});
      if (killed.status != 137) {
        // Past the last command: the run was complete; this tells how many there are.
        EXPECT_EQ(killed.status, 0) << killed.err;
        commands = std::stoi(Bytes("count"));
        continue;
      }
      const RunResult complete = Run();
      EXPECT_EQ(complete.status, 0) << complete.err;
      const std::map<std::string, std::string> kept = Kept();
      for (const std::string& name : names) {
        const bool in_zips = InZips(name);
        EXPECT_NE(in_zips, kept.count(name) == 1) << name;
        EXPECT_EQ(in_zips ? Bytes("ZIPS/" + name) : kept.at(name), originals[name]) << name;
        EXPECT_EQ(Bytes("COPY/" + name), originals[name]) << name;
        EXPECT_NE(Listing().find(name), std::string::npos) << name;
      }
    }
    if (at > 200) break;  // the wrapper never saw the run end
  }
  EXPECT_GT(commands, 10);
}

}  // namespace
}  // namespace quillar::testing

namespace quillar::testing {
namespace {

// Total.zip is listed under its alias and the larger TOTAL.ZIP, whose name FILE.IDX holds,
// is deleted after it in the same run. The alias's file identity was taken with its record,
// so a later run over a new TOTAL.ZIP keeps the listed file rather than deleting it.
TEST_F(SafekeepingTest, IdentityTakenWithTheRecordOutlivesALaterDeletion) {
  config.DIRSWITCH = "OS";
  Archive("Total.zip", std::string("The small one\r\n"));
  Archive("TOTAL.ZIP", std::string("The large one\r\n"), 3000);
  scratch.Write("FILE.IDX", "TOTAL.ZIP\r\n");
  const std::string small = Bytes("ZIPS/Total.zip");
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(Names("ZIPS"), std::vector<std::string>{"Total.zip"});
  const std::string index = Index();
  ASSERT_EQ(index.rfind("TOTAL.ZIP\r\n", 0), 0u) << index;
  const std::string alias = index.substr(11, index.size() - 13);
  EXPECT_NE(Bytes(".quillar/listed-archives").find(" " + alias + " sha256="), std::string::npos);

  Archive("TOTAL.ZIP", std::string("Uploaded again\r\n"), 3000);
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Kept(), (std::map<std::string, std::string>{{"Total.zip", small}}));
  EXPECT_FALSE(InZips("TOTAL.ZIP"));
}

// B.ZIP is a duplicate that cannot be deleted while A.ZIP's name waits to be written: the
// run reports B.ZIP once and records both A.ZIP and C.ZIP, whatever the mode.
TEST_F(SafekeepingTest, DuplicateThatCannotBeDeletedLeavesTheNextArchiveRecorded) {
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) Zip(name);
  scratch.MakeReadOnly("ZIPS/B.ZIP");
  scratch.Write("FILE.IDX", "B.ZIP\r\n");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FailureReports(r.err),
            "quillar: duplicate check of ZIPS\\B.ZIP failed: cannot delete B.ZIP: read-only file\n")
      << r.err;
  EXPECT_EQ(Index(), "B.ZIP\r\nA.ZIP\r\nC.ZIP\r\n");
  EXPECT_EQ(Occurrences(Listing(), "C.ZIP"), 1);
  EXPECT_EQ(Occurrences(r.out, Colour(12, 0) + "\n"), 1) << r.out;  // one recovery line end
}

// The scanned directory on a file system of its own: the listed archive a second run meets
// is renamed into that directory's hidden folder, never copied onto the working disk.
TEST_F(SafekeepingTest, KeptArchiveStaysOnItsOwnFileSystem) {
  Mount mount(scratch / "ZIPS", 0, "size=4m");
  if (!mount.mounted()) GTEST_SKIP() << "needs the right to mount a tmpfs";
  Zip("ALPHA.ZIP");
  ASSERT_EQ(Run().status, 0);
  const std::string alpha = Bytes("ZIPS/ALPHA.ZIP");
  const RunResult r = Run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Kept(), (std::map<std::string, std::string>{{"ALPHA.ZIP", alpha}}));
  struct stat zips {
  }, kept{};
  ASSERT_EQ(::stat((scratch / "ZIPS").c_str(), &zips), 0);
  ASSERT_EQ(::stat((scratch / "ZIPS/.quillar-kept").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_dev, zips.st_dev);
  EXPECT_EQ(Names(".quillar"), std::vector<std::string>{"listed-archives"});
}

// The program's own folder or a file in it replaced by a link: the run refuses it at its
// start, in one line, and writes nothing through it.
struct LinkCase {
  const char* what;
  const char* link;  // made a link to "elsewhere" (a folder or a file there)
  bool to_folder;
};

class OwnLinkTest : public SafekeepingTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(OwnLinkTest, IsRefused) {
  const LinkCase& c = GetParam();
  Zip("ALPHA.ZIP");
  scratch.MakeDirectory("elsewhere");
  scratch.MakeDirectory(".quillar");
  const fs::path target = scratch / (c.to_folder ? "elsewhere" : "elsewhere/file");
  if (!c.to_folder) scratch.Write("elsewhere/file", "theirs\n");
  if (std::string(c.link) == ".quillar") fs::remove(scratch / ".quillar");
  fs::create_symlink(target, scratch / c.link);
  const RunResult r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Occurrences(FailureReports(r.err), "\n"), 1) << r.err;
  EXPECT_NE(r.err.find(std::string(c.link) + " is "), std::string::npos) << r.err;
  EXPECT_EQ(Names("elsewhere"),
            c.to_folder ? std::vector<std::string>{} : std::vector<std::string>{"file"});
  if (!c.to_folder) {
    EXPECT_EQ(Bytes("elsewhere/file"), "theirs\n");
  }
  EXPECT_TRUE(InZips("ALPHA.ZIP"));
  EXPECT_FALSE(scratch.Exists("FILE.LST"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnLinkTest,
                         ::testing::Values(LinkCase{"Folder", ".quillar", true},
                                           LinkCase{"Identities", ".quillar/listed-archives",
                                                    false},
                                           LinkCase{"Log", ".quillar/pending-records", false}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillar::testing
