/*
 * Checks how host directories are shown under DOS names and how DOS paths are walked back to host
 * files. The first tests build names from plain lists in memory; the later ones use real files in
 * a scratch directory, reached through the drives of a DosFileSystem. Such an object may keep what
 * it learnt about a directory, so the tests near the end compare it with a source that cannot be
 * stale: the full view, or a second object made after the change. There the order matters: walk
 * first, then change the disk, then make the fresh object.
 */
#include "platform/dos/dos_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos_dir_view.h"
#include "platform/dos/dos_names.h"
#include "support/quillar_run.h"
#include "support/settings_now.h"

namespace quillar {

// Passes a call on to LookUp, so that a test can choose between the quick path and the full view.
// It stands in quillar itself, not in the unnamed namespace below, where a friend declaration in
// the header could not name it.
class DosFileSystemTestPeer {
 public:
  static std::optional<std::string> LookUp(const DosFileSystem& fs,
                                           const std::filesystem::path& dir,
                                           const std::string& name, bool full_view) {
    return fs.LookUp(dir, name, full_view);
  }
};

namespace {

namespace fs = std::filesystem;
using testing::Scratch;

// DOS name -> host name of a set of host names.
std::map<std::string, std::string> Names(std::vector<std::string> hosts) {
  std::map<std::string, std::string> out;
  const dos_view::DirectoryNames names = dos_view::BuildNames(hosts);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Two hosts given the same DOS name would fall into one entry here, so a map smaller than the
    // host list reveals a duplicate.
    out[std::string(names.DosName(i))] = names.HostName(i);
  }
  return out;
}

// The DOS name a host name gets among others.
std::string NameOf(const std::vector<std::string>& hosts, const std::string& host) {
  // Builds the whole view anew on each call, so the answer depends on the list passed in and not
  // on earlier calls. A host that is not in the list gives an empty string.
  for (auto& [dos, h] : Names(hosts)) {
    if (h == host) return dos;
  }
  return "";
}

TEST(DosView, TwinsKeepTheNameByCaseThenByteOrder) {
  struct Case {
    std::vector<std::string> hosts;
    std::string keeper;  // the host name shown as README.TXT
  };
  // A name all in capitals comes first, then one all in small letters, then mixed case. Within
  // mixed case the lower byte wins: Readme.txt beats rEADME.TXT because 'R' sorts before 'r'.
  const Case cases[] = {
      {{"readme.txt"}, "readme.txt"},
      {{"Readme.Txt"}, "Readme.Txt"},
      {{"README.TXT", "readme.txt"}, "README.TXT"},
      {{"readme.txt", "README.TXT", "Readme.txt"}, "README.TXT"},
      {{"Readme.txt", "readme.txt"}, "readme.txt"},
      {{"rEADME.TXT", "Readme.txt"}, "Readme.txt"},
  };
  for (const Case& c : cases) {
    const auto names = Names(c.hosts);
    // Must hold before the lookup below: it shows that no twin was lost or merged with another.
    ASSERT_EQ(names.size(), c.hosts.size());
    EXPECT_EQ(names.at("README.TXT"), c.keeper);
    for (auto& [dos, host] : names) {
      if (host != c.keeper) {
        EXPECT_NE(dos.find('~'), std::string::npos) << host;
      }
    }
  }
}

TEST(DosView, AliasesStayWhenFilesAreAdded) {
  std::vector<std::string> hosts = {"BBS Uploads", "long archive name.zip", "50%off.zip",
                                    "readme.txt", "README.TXT"};
  std::map<std::string, std::string> before;
  // Taken before the list grows. An alias that moved when a file arrived would make a DOS name
  // noted earlier point to another file.
  for (const auto& host : hosts) before[host] = NameOf(hosts, host);
  // The added names have blanks too, so they need aliases of their own and compete with the first
  // five.
  for (int i = 0; i < 200; ++i) hosts.push_back("added file " + std::to_string(i) + ".zip");
  for (auto& [host, dos] : before) EXPECT_EQ(NameOf(hosts, host), dos) << host;
}

TEST(DosView, CollidingAliasesAreSettledByHostNameOrder) {
  // Find two host names that share their first alias.
  std::map<std::string, std::string> first_by_alias;
  std::string a, b;
  // Runs until DosNameFor gives an alias it has given before. The emplace then fails and leaves
  // the earlier host in the map, so a and b are two different names with one first alias.
  for (int i = 0; a.empty(); ++i) {
    const std::string host = "Collision probe " + std::to_string(i) + ".zip";
    auto [it, inserted] = first_by_alias.emplace(DosNameFor(host), host);
    if (!inserted) {
      a = it->second;
      b = host;
    }
  }
  const std::string lower = std::min(a, b), higher = std::max(a, b);
  // Both orders of the list must give the same result, as a directory is not read in a sorted
  // order. The lower host name keeps its alias number 0 and the higher one moves to number 1.
  for (const auto& hosts : {std::vector<std::string>{a, b}, std::vector<std::string>{b, a}}) {
    EXPECT_EQ(NameOf(hosts, lower), DosAlias(lower, 0));
    EXPECT_EQ(NameOf(hosts, higher), DosAlias(higher, 1));
  }
  // A plain name that equals an alias keeps it; the alias moves on.
  const std::string alias = DosNameFor("BBS Uploads");
  // Here the second host is literally named like the first one's alias. A name that is already a
  // DOS name is not moved, whatever the host name order says.
  EXPECT_EQ(NameOf({"BBS Uploads", alias}, alias), alias);
  EXPECT_EQ(NameOf({"BBS Uploads", alias}, "BBS Uploads"), DosAlias("BBS Uploads", 1));
}

TEST(DosView, FindsEveryNameBothWaysAndNoOther) {
  // Plain names, twins, aliases (some sorting before and after the plain names) and host
  // names with bytes above 127, which order after every ASCII byte.
  const std::vector<std::vector<std::string>> sets = {
      {},
      {"A.ZIP"},
      {"!FIRST.ZIP", "a.zip", "A.ZIP", "Zz.zip", "~LAST",
       "\xc3\x9c"
       "ber.zip",
       "long name.zip", "0", "zz~1", "README.TXT", "readme.txt", "ReadMe.txt", ".hidden"},
  };
  for (const auto& hosts : sets) {
    const dos_view::DirectoryNames names = dos_view::BuildNames(hosts);
    ASSERT_EQ(names.size(), hosts.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) {
        // Strictly less, so this proves both the sorting and that no DOS name occurs twice.
        EXPECT_LT(names.DosName(i - 1), names.DosName(i));
      }
      // The index must survive the way there and back, for DOS names and host names alike,
      // although the two sort differently.
      EXPECT_EQ(names.FindDos(names.DosName(i)), i) << names.DosName(i);
      EXPECT_EQ(names.FindHost(names.HostName(i)), i) << names.HostName(i);
    }
    for (const std::string& host : hosts) EXPECT_TRUE(names.FindHost(host)) << host;
    // Misses at the places where a search goes wrong: the empty name, one before the first entry,
    // one after the last, and A.ZI and A.ZIPX, which differ from A.ZIP by one letter at the end.
    for (const char* missing : {"", "!", "ZZZZZZZZ.ZZZ", "A.ZI", "A.ZIPX", "\xff"}) {
      EXPECT_FALSE(names.FindDos(missing)) << missing;
      EXPECT_FALSE(names.FindHost(missing)) << missing;
    }
  }
}

class DosFsTest : public ::testing::Test {
 protected:
  // The roots are nested on purpose: C: holds X:, which holds Y:. The drives are handed over
  // before their directories exist, because the body that makes them runs after the initialisers.
  DosFsTest() : dos_({{'X', scratch_ / "x"}, {'C', scratch_.path()}, {'Y', scratch_ / "x/sub"}}) {
    scratch_.MakeDirectory("x/sub");
    scratch_.MakeDirectory("x/zips");
    scratch_.Write("x/zips/README", "r");
    scratch_.Write("x/zips/foo.zip", "12345");
    scratch_.Write("x/zips/Mixed.Zip", "m");
    scratch_.Write("x/zips/BBS Uploads", "b");
    scratch_.Write("x/zips/.hidden", "h");
    scratch_.Write("x/zips/readme.txt", "l");
    scratch_.Write("x/zips/README.TXT", "u");
    scratch_.MakeDirectory("x/zips/Sub Dir");
  }
  fs::path Host(const std::string& relative) const { return scratch_ / relative; }
  std::string Resolved(const std::string& dos, const fs::path& cwd) const {
    // Made relative to the scratch directory so that the tables can state fixed paths, though that
    // directory's own place is not known beforehand.
    auto path = dos_.Resolve(dos, cwd);
    return path ? path->lexically_relative(scratch_.path()).string() : "-";
  }

  // Must stay declared before dos_, whose initialiser takes its drive roots from it.
  Scratch scratch_;
  DosFileSystem dos_;
};

TEST_F(DosFsTest, ResolvesDrivesSeparatorsAndDosSpellings) {
  const fs::path cwd = Host("x");
  const std::string alias = DosNameFor("BBS Uploads");
  struct Case {
    std::string dos;
    std::string host;  // relative to the scratch directory, "-" for nothing
  };
  // The refused rows draw the limits: a long host name is not accepted in place of its alias, a
  // file cannot serve as a directory, an unknown drive resolves to nothing, and FOO.ZIPX is not
  // cut to FOO.ZIP.
  const Case cases[] = {
      {"X:\\ZIPS\\README.   ", "x/zips/README"},
      {"x:/zips/readme", "x/zips/README"},
      {"X:\\ZIPS\\FOO.ZIP", "x/zips/foo.zip"},
      {"x:\\zips/mixed.zip", "x/zips/Mixed.Zip"},
      {"X:\\ZIPS\\" + alias, "x/zips/BBS Uploads"},
      {"ZIPS\\README.TXT", "x/zips/README.TXT"},
      {"zips\\" + DosNameFor("readme.txt", true), "x/zips/readme.txt"},
      {"X:\\\\ZIPS\\\\FOO.ZIP", "x/zips/foo.zip"},
      {"\\X\\ZIPS\\FOO.ZIP", "x/zips/foo.zip"},  // C: is the current drive
      {"C:\\X\\ZIPS", "x/zips"},
      {"X:\\..\\ZIPS\\.\\FOO.ZIP", "x/zips/foo.zip"},  // ".." stays at a drive's root
      {"Y:\\", "x/sub"},
      {"Y:..", "x/sub"},
      {"X:ZIPS", "x/zips"},    // the current directory is on X:
      {"..\\ZIPS", "x/zips"},  // the current directory is the root of X:
      {"X:\\ZIPS\\BBS Uploads", "-"},
      {"X:\\ZIPS\\README.TXT\\A", "-"},
      {"X:\\ZIPS\\NOPE.ZIP", "-"},
      {"Q:\\ZIPS", "-"},
      {"X:\\ZIPS\\FOO.ZIPX", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolved(c.dos, cwd), c.host) << c.dos;
  // A relative name is looked for in the current directory alone; the zips directory one level up
  // is not found from x/sub.
  EXPECT_EQ(Resolved("ZIPS", Host("x/sub")), "-");
}

TEST_F(DosFsTest, CutsPathsIntoDirectoryAndName) {
  // The last part need not exist and may hold wildcards. It comes back in capitals without its
  // trailing blanks, while the directory comes back in the host's spelling.
  auto parent = dos_.ResolveParent("x:\\zips\\*.zip", Host("."));
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->host_directory, Host("x/zips"));
  EXPECT_EQ(parent->name, "*.ZIP");
  parent = dos_.ResolveParent("NEW.TXT  ", Host("x/zips"));
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->host_directory, Host("x/zips"));
  EXPECT_EQ(parent->name, "NEW.TXT");
  // A closing separator means the directory itself, so the name is empty and ZIPS is not taken for
  // the name.
  parent = dos_.ResolveParent("X:\\ZIPS\\", Host("."));
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->host_directory, Host("x/zips"));
  EXPECT_EQ(parent->name, "");
  // The directory part does have to exist, and the next line shows that it must also be a
  // directory: README is a file.
  EXPECT_FALSE(dos_.ResolveParent("X:\\NOPE\\A.TXT", Host(".")));
  EXPECT_FALSE(dos_.ResolveParent("X:\\ZIPS\\README\\A.TXT", Host(".")));
}

TEST_F(DosFsTest, CreatesNewNamesInCapitals) {
  EXPECT_EQ(dos_.HostPathFor(Host("x/zips"), "file.lst"), Host("x/zips/FILE.LST"));
  // A file that is already there keeps its host spelling. Writing to FOO.ZIP instead would make a
  // second file beside foo.zip.
  EXPECT_EQ(dos_.HostPathFor(Host("x/zips"), "foo.zip"), Host("x/zips/foo.zip"));
}

TEST_F(DosFsTest, WritesHostPathsInDosForm) {
  EXPECT_EQ(dos_.ToDos(Host("x/zips/BBS Uploads")), "X:\\ZIPS\\" + DosNameFor("BBS Uploads"));
  EXPECT_EQ(dos_.ToDos(Host("x/zips/foo.zip")), "X:\\ZIPS\\FOO.ZIP");
  // README.TXT lies beside it and holds the plain name, so readme.txt is shown by its alias
  // although its own name would fit DOS.
  EXPECT_EQ(dos_.ToDos(Host("x/zips/readme.txt")), "X:\\ZIPS\\" + DosNameFor("readme.txt", true));
  EXPECT_EQ(dos_.ToDos(Host("x/sub/a b")), "Y:\\" + DosNameFor("a b"));  // longest root wins
  EXPECT_EQ(dos_.ToDos(Host("x")), "X:\\");
  EXPECT_EQ(dos_.ToDos(Host("x/zips/")), "X:\\ZIPS");
  // The drive's root is a link while the paths asked about go through the real directory, so the
  // two match only once the link is followed.
  fs::create_directory_symlink(Host("x"), Host("link"));
  const DosFileSystem linked({{'L', Host("link")}});
  EXPECT_EQ(linked.ToDos(Host("x/zips/foo.zip")), "L:\\ZIPS\\FOO.ZIP");
  EXPECT_EQ(linked.Resolve("L:foo.zip", Host("x/zips")), Host("x/zips/foo.zip"));
  // Three steps up from x/zips would leave the drive, but the walk stops at its root, x, and goes
  // down into zips from there.
  EXPECT_EQ(linked.Resolve("..\\..\\..\\zips", Host("x/zips")), Host("x/zips"));
  // The variable must be set while SettingsNow runs. It is removed straight after, so that later
  // tests in this process do not find a drive Q:.
  setenv("QUILLAR_DRIVE_Q", Host("x/sub").c_str(), 1);
  const DosFileSystem from_environment(SettingsNow().drives);
  unsetenv("QUILLAR_DRIVE_Q");
  EXPECT_EQ(from_environment.ToDos(Host("x/sub/FILE.LST")), "Q:\\FILE.LST");
  // With no drives given, C: is still there and stands for the host's root. The drive letter may
  // be small.
  DosFileSystem plain({});
  EXPECT_EQ(plain.ToDos("/"), "C:\\");
  EXPECT_EQ(*plain.DriveRoot('c'), fs::path("/"));
  EXPECT_FALSE(plain.DriveRoot('X'));
}

TEST_F(DosFsTest, ListsTheViewSortedWithAttributes) {
  // Has to come before the listing, which takes read_only from the file at that moment.
  chmod(Host("x/zips/foo.zip").c_str(), 0444);
  const auto entries = dos_.List(Host("x/zips"));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Eight is what the fixture wrote, the hidden file and the directory included; there are no
  // entries for "." and "..".
  ASSERT_EQ(entries.size(), 8u);
  std::map<std::string, DosDirEntry> by_host;
  // Keyed by host name, since that is what the fixture chose. A host missing from the list would
  // be created here as an empty entry by the lookups below, so the count is checked first.
  for (const auto& e : entries) by_host[e.host_name] = e;
  EXPECT_EQ(by_host["foo.zip"].name, "FOO.ZIP");
  EXPECT_EQ(by_host["foo.zip"].size, 5u);
  EXPECT_TRUE(by_host["foo.zip"].read_only);
  EXPECT_TRUE(by_host["foo.zip"].is_regular);
  EXPECT_GT(by_host["foo.zip"].modified, 1'000'000'000);
  EXPECT_FALSE(by_host["README"].read_only);
  EXPECT_TRUE(by_host[".hidden"].hidden);
  EXPECT_FALSE(by_host["README"].hidden);
  EXPECT_TRUE(by_host["Sub Dir"].is_directory);
  EXPECT_FALSE(by_host["Sub Dir"].is_regular);
  EXPECT_EQ(by_host["Sub Dir"].name, DosNameFor("Sub Dir"));
  EXPECT_TRUE(dos_.List(Host("nope")).empty());
  // The pattern is matched against the DOS names without regard to case, so Mixed.Zip is found as
  // well.
  const auto zips = dos_.List(Host("x/zips"), "*.zip");
  ASSERT_EQ(zips.size(), 2u);
  EXPECT_EQ(zips[0].name, "FOO.ZIP");
  EXPECT_EQ(zips[1].name, "MIXED.ZIP");
  const auto found = dos_.Find(Host("x/zips"), "foo.zip");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->host_name, "foo.zip");
  EXPECT_FALSE(dos_.Find(Host("x/zips"), "bar.zip"));
}

TEST_F(DosFsTest, ResolvingHandsBackTheStatusItTook) {
  fs::create_symlink(Host("x/zips/foo.zip"), Host("x/zips/link.zip"));
  struct Case {
    std::string dos;
    mode_t kind;  // S_IFMT of the status handed back; 0: the caller must ask the host
  };
  const Case cases[] = {
      {"ZIPS\\FOO.ZIP", S_IFREG},
      {"zips", S_IFDIR},
      {"ZIPS\\LINK.ZIP", S_IFLNK},  // a link's own status: not the file's
      {"ZIPS\\MIXED.ZIP", 0},       // found in the directory's view, not by a look
      {"ZIPS\\.", 0},
      {"X:\\", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    struct stat status;
    // Filled with a plausible kind beforehand: a 0 seen afterwards can then only have been written
    // by Resolve.
    status.st_mode = S_IFREG;
    const auto path = dos_.Resolve(c.dos, Host("x"), status);
    ASSERT_TRUE(path);
    EXPECT_EQ(status.st_mode & S_IFMT, c.kind);
    // With 0 there is no status to compare. A link's status is its own, while the stat below
    // follows the link to foo.zip.
    if (c.kind == 0 || c.kind == S_IFLNK) continue;
    struct stat asked;
    ASSERT_EQ(::stat(path->c_str(), &asked), 0);
    EXPECT_EQ(status.st_ino, asked.st_ino);
    EXPECT_EQ(status.st_size, asked.st_size);
    EXPECT_EQ(status.st_mtim.tv_nsec, asked.st_mtim.tv_nsec);
  }
  struct stat status;
  // A failed walk must also write the 0. The status is not initialised here, so the check below
  // relies on that.
  EXPECT_FALSE(dos_.Resolve("ZIPS\\NONE.ZIP", Host("x"), status));
  EXPECT_EQ(status.st_mode, 0u);
}

TEST_F(DosFsTest, SeesFilesAddedAfterTheViewWasBuilt) {
  const fs::path zips = Host("x/zips");
  EXPECT_TRUE(dos_.Resolve(DosNameFor("BBS Uploads"), zips));  // builds the view
  // The view exists by now, so this name is found only if the directory's change is noticed.
  scratch_.Write("x/zips/New Long Name.zip", "n");
  EXPECT_EQ(dos_.Resolve(DosNameFor("New Long Name.zip"), zips), zips / "New Long Name.zip");
  scratch_.Write("x/zips/Foo.zip", "twin");  // a mixed-case twin of foo.zip takes an alias
  // foo.zip is all in small letters and so ranks before the mixed-case Foo.zip: the newcomer does
  // not take the name over.
  EXPECT_EQ(dos_.Resolve("FOO.ZIP", zips), zips / "foo.zip");
  fs::remove(zips / "BBS Uploads");
  EXPECT_FALSE(dos_.Resolve(DosNameFor("BBS Uploads"), zips));
}

TEST(DosFsQuickPath, AgreesWithTheFullView) {
  Scratch scratch;
  // Covers the spellings a quick look might try directly (all capitals, all small) and those it
  // cannot guess, such as mixed case, twins, long names, and names with blanks or several dots.
  const std::vector<std::string> hosts = {
      "ONLY.UP",  "only.lo",  "Only.Mx", "BOTH.TXT",     "both.txt",
      "Both.Txt", "low.txt",  "Low.txt", "lOW.TXT",      "mix.a",
      "Mix.A",    "a",        "B",       "!!!!!!!!.TMP", "x y.zip",
      "50%.zip",  ".profile", "a.b.c",   "NUL",          "longer name here.arj"};
  for (const auto& host : hosts) scratch.Write(host, host);
  const std::string alias_like = DosNameFor("x y.zip");
  // Takes the first alias of a.b.c as a plain name, so that a.b.c has to move on to another one.
  scratch.Write(DosAlias("a.b.c", 0), "plain name that is an alias");

  DosFileSystem dos({});
  std::set<std::string> probes = {"NOPE.TXT", "A.B", "NUL", "ONLY", "C", "!!!!!!!!.TMP"};
  for (const auto& entry : dos.List(scratch.path())) {
    probes.insert(entry.name);
    // The normalised host name may belong to this file, to a twin or to none; each outcome has to
    // be the same on both paths.
    probes.insert(NormaliseDosName(entry.host_name));
  }
  // Second aliases, which a file holds only if its first was taken. They test mainly that a wrong
  // alias is refused.
  for (const auto& host : hosts) probes.insert(DosAlias(host, 1));
  for (const auto& name : probes) {
    const std::string normal = NormaliseDosName(name);
    // Both sides are optional, so finding nothing on both counts as agreement too.
    EXPECT_EQ(DosFileSystemTestPeer::LookUp(dos, scratch.path(), normal, false),
              DosFileSystemTestPeer::LookUp(dos, scratch.path(), normal, true))
        << name;
  }
  // The other direction: the DOS name worked out for one host name must be the one the full
  // listing shows.
  for (const auto& entry : dos.List(scratch.path())) {
    EXPECT_EQ(dos.DosNameOf(scratch.path(), entry.host_name), entry.name) << entry.host_name;
  }
  EXPECT_EQ(alias_like.find(' '), std::string::npos);
}

TEST(DosFsKnownWay, AWayChangedUnderTheWalkResolvesAsAFreshLookWould) {
  struct Case {
    std::string name;
    std::function<void(const Scratch&)> change;
  };
  const Case cases[] = {
      {"renamed to small letters", [](const Scratch& s) { fs::rename(s / "ZIPS", s / "zips"); }},
      {"an outer directory renamed", [](const Scratch& s) { fs::rename(s / "X", s / "x"); }},
      {"replaced by a file",
       [](const Scratch& s) {
         fs::remove_all(s / "ZIPS");
         s.Write("ZIPS", "a file now");
       }},
      {"replaced by a link to another directory",
       [](const Scratch& s) {
         fs::remove_all(s / "ZIPS");
         fs::create_directory_symlink(s / "OTHER", s / "ZIPS");
       }},
      {"removed", [](const Scratch& s) { fs::remove_all(s / "ZIPS"); }},
      {"a twin in small letters added", [](const Scratch& s) { s.Write("zips/A.ZIP", "twin"); }},
  };
  // Those that pass the known way without a last look first: a failed look forgets the way.
  const std::vector<std::string> probes = {"ZIPS\\..\\B.ZIP", "ZIPS\\.",        "ZIPS\\A.ZIP",
                                           "zips\\a.zip",     "X\\ZIPS\\A.ZIP", "ZIPS\\NONE.ZIP"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for every case, as the changes destroy what the walks depend on.
    Scratch s;
    for (const char* file : {"ZIPS/A.ZIP", "B.ZIP", "OTHER/A.ZIP", "X/ZIPS/A.ZIP"}) {
      s.Write(file, file);
    }
    DosFileSystem known({});
    // These two walks teach the object the way through ZIPS and X, which the change then makes
    // outdated. Without them it would have nothing old to forget.
    ASSERT_TRUE(known.Resolve("ZIPS\\A.ZIP", s.path()));
    ASSERT_TRUE(known.Resolve("X\\ZIPS\\A.ZIP", s.path()));
    c.change(s);
    DosFileSystem fresh({});
    for (const auto& probe : probes) {
      // No results are written down: the rule is that an object with a past answers like one
      // without, whether that is a path or nothing.
      EXPECT_EQ(known.Resolve(probe, s.path()), fresh.Resolve(probe, s.path())) << probe;
    }
  }
}

TEST(DosFsKnownWay, AWayInAnotherSpellingChangedUnderTheWalkResolvesAsAFreshLookWould) {
  struct Case {
    std::string name;
    std::function<void(const Scratch&)> change;
  };
  // In these cases the directory on disk is not spelled like the DOS name, so it is reached by way
  // of small letters, mixed case or an alias. A new COLL in capitals, for example, takes the name
  // away from coll.
  const Case cases[] = {
      {"nothing changed", [](const Scratch&) {}},
      {"a twin in capitals added", [](const Scratch& s) { s.Write("COLL/A.ZIP", "twin"); }},
      {"renamed to mixed case", [](const Scratch& s) { fs::rename(s / "coll", s / "Coll"); }},
      {"replaced by a file",
       [](const Scratch& s) {
         fs::remove_all(s / "coll");
         s.Write("coll", "a file now");
       }},
      {"an aliased directory renamed",
       [](const Scratch& s) { fs::rename(s / "Long Name", s / "Long Name 2"); }},
      {"the mixed-case one removed", [](const Scratch& s) { fs::remove_all(s / "Mixd"); }},
  };
  // Worked out from the first name. After the rename to "Long Name 2" the old alias must not lead
  // to the directory merely because it once did.
  const std::string alias = DosNameFor("Long Name");
  const std::vector<std::string> probes = {"COLL\\A.ZIP", "MIXD\\A.ZIP", alias + "\\A.ZIP",
                                           "COLL\\NONE.ZIP"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    for (const char* file : {"coll/A.ZIP", "Mixd/A.ZIP", "Long Name/A.ZIP"}) s.Write(file, file);
    // Once the parent has settled, the first walks build its view and the later ones use it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    DosFileSystem known({});
    for (int round = 0; round < 2; ++round) {
      // The fourth probe is left out because it names a file that does not exist and would fail
      // the assertion.
      for (const auto& probe : {probes[0], probes[1], probes[2]}) {
        ASSERT_TRUE(known.Resolve(probe, s.path())) << probe;
      }
    }
    c.change(s);
    DosFileSystem fresh({});
    for (const auto& probe : probes) {
      EXPECT_EQ(known.Resolve(probe, s.path()), fresh.Resolve(probe, s.path())) << probe;
    }
  }
}

}  // namespace
}  // namespace quillar
