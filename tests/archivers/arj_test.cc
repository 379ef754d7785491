/*
 * Runs the ARJ commands and the functions beneath them on archives that arj builds during the
 * test, and on real ones. The fixture packs a source folder, and where a case needs names that arj
 * refuses, a script rewrites the stored headers afterwards. Checks look at the verdict or status
 * returned, at the files left in the work directory and its parent, and at the member names kept
 * in the listing cache. A sound test fills that cache for the extraction after it, so the cases
 * about listings depend on the order of calls and clear the cache in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "archiver_fixture.h"
#include "platform/archivers/archivers.h"
#include "platform/archivers/arj/arj_adapter.h"
#include "platform/archivers/arj/arj_headers.h"
#include "platform/archivers/arj/arj_listing_cache.h"

namespace quillar {
namespace {

// Renames members of an ARJ archive in place of arj, which refuses such names: each local
// header gets the new name and a fresh header CRC.
constexpr const char* kRenameScript = R"(
import sys, zlib, struct
def rename(data, old, new):
    out = bytearray(data)
    pos = 0
    while True:
        pos = out.find(b'\x60\xea', pos)
        if pos < 0:
            return bytes(out)
        size = struct.unpack_from('<H', out, pos + 2)[0]
        if size == 0 or size > 2600 or pos + 8 + size > len(out):
            pos += 2
            continue
        header = bytes(out[pos + 4:pos + 4 + size])
        if zlib.crc32(header) != struct.unpack_from('<I', out, pos + 4 + size)[0]:
            pos += 2
            continue
        first = header[0]
        end = header.index(b'\0', first)
        if header[first:end] == old:
            header = header[:first] + new + header[end:]
            out[pos + 2:pos + 8 + size] = (struct.pack('<H', len(header)) + header +
                                           struct.pack('<I', zlib.crc32(header)))
            size = len(header)
        pos += 4 + size
)";

// Gives the tests MakeArj, which leaves a finished archive in the scratch directory and nothing of
// its source folder. Tests that list the scratch directory afterwards rely on that.
class ArjArchives : public ArchiverFixture {
 protected:
  // Builds C:\NAME from the files of a source folder (paths kept), then renames members.
  void MakeArj(const std::string& name, const std::map<std::string, std::string>& files,
               const std::map<std::string, std::string>& renames = {}) {
    std::filesystem::path source = scratch_ / "src";
    // Files left from an earlier build or from the test itself must not mix with the new sources.
    std::filesystem::remove_all(source);
    std::vector<std::string> names;
    // The map yields its names in sorted order, so members are added in that order and not as the
    // test wrote them: DATA.BIN goes in before FILE_ID.DIZ.
    for (const auto& [file, bytes] : files) {
      std::filesystem::create_directories((source / file).parent_path());
      WriteBytes(source / file, bytes);
      names.push_back(file);
    }
    std::string command = "cd '" + source.string() + "' && arj a -y ../" + name;
    // Single quotes keep names with blanks whole in the shell, such as "name with blanks.txt" or
    // one that ends in a blank.
    for (const std::string& file : names) command += " '" + file + "'";
    testing::Sh(command + " >/dev/null");
    std::filesystem::remove_all(source);
    if (renames.empty()) return;
    // The script walks the archive for signatures and takes one as a header only if the size is
    // plausible and the stored CRC matches, so signature bytes that occur by chance in packed data
    // are passed over.
    std::string script = std::string(kRenameScript) + "data = open('" + name + "', 'rb').read()\n";
    for (const auto& [from, to] : renames) {
      // The new name goes through a second round of escapes, Python's. A test therefore writes
      // "..\\\\FILE_ID.DIZ", which reaches the script as two backslashes and the archive as one.
      // Each rename works on the output of the one before it.
      script += "data = rename(data, b'" + from + "', '" + to + "'.encode())\n";
    }
    Python(scratch_.path(), script + "open('" + name + "', 'wb').write(data)\n");
    // Listing the result with arj shows that it still accepts the rewritten headers and that the
    // script really found each old name. Without this a rename that matched nothing would leave a
    // harmless archive, and the hostile cases would pass for the wrong reason.
    std::optional<std::vector<std::string>> listed = ListArjMembers(scratch_ / name, Tools());
    // A fatal assertion leaves only this helper, which must return void for it; the calling test
    // goes on.
    ASSERT_TRUE(listed);
    for (const auto& [from, to] : renames) {
      EXPECT_EQ(std::count(listed->begin(), listed->end(), from), 0) << from << " not renamed";
    }
  }
};

// Each case builds T.ARJ anew, extracts FILE_ID.DIZ and compares what landed in the work
// directory. An expected value of nullopt means that no such file may exist there afterwards.
TEST_F(ArjArchives, ExtractsOnlyTopLevelMembersWithNamesThatStayHere) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> renames;
    std::optional<std::string> expected;
  };
  // The renamed members all end in FILE_ID.DIZ, so a reader that cut the path off would wrongly
  // extract them. In "parent beside top level" the plain member must still win with "top". The
  // large member is 8 << 20 = 8388608 equal bytes: it packs small, so the refusal has to go by the
  // unpacked size.
  const Case cases[] = {
      {"top level", {{"FILE_ID.DIZ", "top"}}, {}, "top"},
      {"lower case", {{"file_id.diz", "lower"}}, {}, "lower"},
      {"in a folder", {{"SUB/FILE_ID.DIZ", "sub"}}, {}, std::nullopt},
      {"folder and top level", {{"SUB/FILE_ID.DIZ", "sub"}, {"FILE_ID.DIZ", "top"}}, {}, "top"},
      {"parent beside top level",
       {{"FILE_ID.DIZ", "top"}, {"EVIL.TXT", "evil"}},
       {{"EVIL.TXT", "../FILE_ID.DIZ"}},
       "top"},
      {"parent", {{"EVIL.TXT", "up"}}, {{"EVIL.TXT", "../FILE_ID.DIZ"}}, std::nullopt},
      {"backslash parent", {{"EVIL.TXT", "up"}}, {{"EVIL.TXT", "..\\\\FILE_ID.DIZ"}}, std::nullopt},
      {"drive", {{"EVIL.TXT", "up"}}, {{"EVIL.TXT", "C:\\\\FILE_ID.DIZ"}}, std::nullopt},
      {"absolute", {{"EVIL.TXT", "up"}}, {{"EVIL.TXT", "/tmp/FILE_ID.DIZ"}}, std::nullopt},
      {"too large", {{"FILE_ID.DIZ", std::string(8 << 20, 'x')}}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(work());
    std::filesystem::create_directory(work());
    // arj's a command adds to an archive that exists, so without this the members of the case
    // before would still be in it.
    std::filesystem::remove(scratch_ / "T.ARJ");
    MakeArj("T.ARJ", c.files, c.renames);
    std::optional<int> status = Run(&RunArj, {"x", "C:\\T.ARJ", "FILE_ID.DIZ"});
    ASSERT_TRUE(status) << c.what;
    EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), c.expected) << c.what << "\n" << out_.text();
    // A refused or finished extraction may leave no partial or temporary file under another name
    // either.
    for (const std::string& name : NamesIn(work())) EXPECT_EQ(name, "FILE_ID.DIZ") << c.what;
    // A member stored as ../FILE_ID.DIZ would land here, in the parent of the work directory, and
    // show up as a third name.
    EXPECT_EQ(NamesIn(scratch_.path()), (std::set<std::string>{"T.ARJ", "work"})) << c.what;
    // The status is pinned only where a file is expected; for refused members any status will do,
    // as long as there is one.
    if (c.expected) {
      EXPECT_EQ(*status, 0) << c.what;
    }
  }
}

TEST_F(ArjArchives, AnExistingFileIsReplacedOnlyWhenTheAnswerIsYes) {
  MakeArj("T.ARJ", {{"FILE_ID.DIZ", "new"}});
  for (const auto& [answer, expected] :
       std::vector<std::pair<std::string, std::string>>{{"Y", "new"}, {"N", "old"}}) {
    scratch_.Write("work/FILE_ID.DIZ", "old");
    // Declining the overwrite is no error: both answers end with 0, and only the bytes on disk
    // tell them apart.
    EXPECT_EQ(Run(&RunArj, {"x", "C:\\T.ARJ", "FILE_ID.DIZ"}, {answer}), 0);
    EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), expected) << answer;
    EXPECT_EQ(NamesIn(work()), std::set<std::string>{"FILE_ID.DIZ"});
  }
}

TEST_F(ArjArchives, AReadOnlyMemberLandsAsAnOrdinaryFile) {
  std::filesystem::create_directory(scratch_ / "src");
  scratch_.Write("src/FILE_ID.DIZ", "desc");
  // The source is made read-only before packing so that arj records that mode in the member.
  scratch_.MakeReadOnly("src/FILE_ID.DIZ");
  testing::Sh("cd '" + (scratch_ / "src").string() +
              "' && arj a -y ../T.ARJ FILE_ID.DIZ >/dev/null");
  EXPECT_EQ(Run(&RunArj, {"x", "C:\\T.ARJ", "FILE_ID.DIZ"}), 0);
  auto perms = std::filesystem::status(work() / "FILE_ID.DIZ").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
}

TEST_F(ArjArchives, TestsSoundDamagedAndMultiVolumeArchives) {
  std::string noise;
  unsigned seed = 7;
  for (int i = 0; i < 300000; ++i) {
    // A linear congruential generator gives the same bytes on each run. The low bits of such a
    // generator repeat quickly, so the byte is taken from bit 16 upwards.
    seed = seed * 1103515245 + 12345;
    noise.push_back(static_cast<char>(seed >> 16));
  }
  MakeArj("GOOD.ARJ", {{"FILE_ID.DIZ", "desc"}, {"DATA.BIN", noise}});
  std::string good = ReadBytes(scratch_ / "GOOD.ARJ");
  std::string flipped = good;
  // The noise hardly packs and DATA.BIN is the first member, so the middle of the archive lies in
  // its data. XOR with a nonzero value is sure to change the byte.
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x41);
  WriteBytes(scratch_ / "FLIP.ARJ", flipped);
  WriteBytes(scratch_ / "CUT.ARJ", good.substr(0, good.size() / 3));
  WriteBytes(scratch_ / "TEXT.ARJ", "just some text\r\n");

  std::filesystem::create_directory(scratch_ / "multi");
  WriteBytes(scratch_ / "multi" / "DATA.BIN", noise);
  // 300000 bytes of noise at 100K a volume need at least three volumes. Removing the source leaves
  // the volumes as the only copy.
  testing::Sh("cd '" + (scratch_ / "multi").string() +
              "' && arj a -y -v100K ../MULTI.ARJ DATA.BIN >/dev/null && rm DATA.BIN");
  // The third volume must exist so that MULTI.A01, damaged and then removed below, is one from the
  // middle of the set.
  ASSERT_TRUE(scratch_.Exists("MULTI.A02"));

  ArchiverTools tools = Tools();
  EXPECT_EQ(TestArj(scratch_ / "GOOD.ARJ", tools).verdict, Verdict::kSound);
  EXPECT_EQ(TestArj(scratch_ / "FLIP.ARJ", tools).verdict, Verdict::kDamaged);
  EXPECT_EQ(TestArj(scratch_ / "CUT.ARJ", tools).verdict, Verdict::kDamaged);
  EXPECT_EQ(TestArj(scratch_ / "TEXT.ARJ", tools).verdict, Verdict::kDamaged);
  EXPECT_EQ(TestArj(scratch_ / "MULTI.ARJ", tools).verdict, Verdict::kSound);
  // A volume damaged or missing counts against the whole set.
  std::string second = ReadBytes(scratch_ / "MULTI.A01");
  second[second.size() / 2] = static_cast<char>(second[second.size() / 2] ^ 0x41);
  WriteBytes(scratch_ / "MULTI.A01", second);
  EXPECT_EQ(TestArj(scratch_ / "MULTI.ARJ", tools).verdict, Verdict::kDamaged);
  std::filesystem::remove(scratch_ / "MULTI.A01");
  EXPECT_EQ(TestArj(scratch_ / "MULTI.ARJ", tools).verdict, Verdict::kDamaged);

  EXPECT_EQ(Run(&RunArj, {"t", "C:\\GOOD.ARJ"}), 0);
  EXPECT_EQ(Run(&RunArj, {"t", "C:\\FLIP.ARJ"}), 1);
  EXPECT_EQ(Run(&RunArj, {"T", "C:\\GOOD"}), 0);  // the extension is taken as .ARJ
}

// Feeds TestArjWithHost scripts that end in a fixed way, which pins how exit status, messages, a
// timeout and a signal turn into a verdict without needing the real arj.
TEST(ArjVerdicts, WhatArjsEndMeans) {
  // A stand-in arj with a fixed behaviour.
  testing::Scratch scratch;
  scratch.Write("T.ARJ", "any");
  struct Case {
    const char* script;
    Verdict expected;
  };
  // Exit 1 alone means damage, but with the password message it only means that arj could not
  // look. A CRC error in the same output outweighs that message. A run that is cut off by the
  // timeout or dies of a signal says nothing about the archive, so it stays untested.
  const Case cases[] = {
      {"exit 0", Verdict::kSound},
      {"exit 3", Verdict::kDamaged},
      {"exit 1", Verdict::kDamaged},
      {"echo 'File is password encrypted, Skipped A'; exit 1", Verdict::kUntested},
      {"echo 'File is password encrypted, Skipped A'; echo 'CRC error!'; exit 1",
       Verdict::kDamaged},
      {"sleep 30", Verdict::kUntested},
      {"kill -9 $$", Verdict::kUntested},
  };
  for (const Case& c : cases) {
    scratch.Write("arj", std::string("#!/bin/sh\n") + c.script + "\n");
    std::filesystem::permissions(scratch / "arj", std::filesystem::perms::owner_all);
    ArchiverTools tools;
    tools.arj = scratch / "arj";
    // One second is enough for the scripts that exit at once and keeps the "sleep 30" case from
    // holding up the test.
    tools.timeout_seconds = 1;
    EXPECT_EQ(TestArjWithHost(scratch / "T.ARJ", tools).verdict, c.expected) << c.script;
  }
}

TEST_F(ArjArchives, ListsStoredNames) {
  MakeArj("T.ARJ", {{"FILE_ID.DIZ", "a"}, {"SUB/README.TXT", "b"}});
  std::optional<std::vector<std::string>> names = ListArjMembers(scratch_ / "T.ARJ", Tools());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"FILE_ID.DIZ", "SUB/README.TXT"}));
}

// Reads the names of each archive twice, once from arj's printed listing and once straight from
// the headers, and wants the same names in the same order.
TEST_F(ArjArchives, HeaderNamesAreTheNamesArjLists) {
  QUILLAR_NEED_REALCASES();
  std::vector<std::filesystem::path> archives;
  for (const auto& entry : std::filesystem::directory_iterator(RealCase("arj"))) {
    archives.push_back(entry.path());
  }
  struct Made {
    const char* name;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> renames;
  };
  // These names try to confuse a parser of arj's listing: a trailing blank, a name of 94
  // characters, one that begins like a numbered entry and one that holds "OK" between blanks.
  const Made made[] = {
      {"PLAIN.ARJ", {{"FILE_ID.DIZ", "a"}, {"SUB/DEEP/README.TXT", "b"}}, {}},
      {"BLANKS.ARJ",
       {{"name with blanks.txt", "a"},
        {"FILE_ID.DIZ ", "b"},
        {"with blank/x y.txt", "c"},
        {std::string(90, 'L') + ".txt", "d"},
        {"001) looks like a line", "e"}},
       {}},
      {"HOSTILE.ARJ",
       {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"D.TXT", "d"}},
       {{"A.TXT", "../FILE_ID.DIZ"},
        {"B.TXT", "..\\\\FILE_ID.DIZ"},
        {"C.TXT", "C:\\\\FILE_ID.DIZ"},
        {"D.TXT", "X  OK  Y"}}},
  };
  for (const Made& m : made) {
    MakeArj(m.name, m.files, m.renames);
    archives.push_back(scratch_ / m.name);
  }
  std::filesystem::create_directory(scratch_ / "multi");
  scratch_.Write("multi/FILE_ID.DIZ", "desc");
  std::string noise;
  for (unsigned seed = 3; noise.size() < 250000;) {
    seed = seed * 1103515245 + 12345;
    noise.push_back(static_cast<char>(seed >> 16));
  }
  WriteBytes(scratch_ / "multi" / "BIG.BIN", noise);
  // BIG.BIN is named first and fills more than two volumes, so FILE_ID.DIZ is stored behind it in
  // a later one. Its name is found only by a reader that follows the set beyond the first file.
  testing::Sh("cd '" + (scratch_ / "multi").string() +
              "' && arj a -y -v100K ../MULTI.ARJ BIG.BIN FILE_ID.DIZ >/dev/null");
  ASSERT_TRUE(scratch_.Exists("MULTI.A02"));
  archives.push_back(scratch_ / "MULTI.ARJ");

  ArchiverTools tools = Tools();
  for (const std::filesystem::path& archive : archives) {
    std::optional<std::vector<std::string>> listed = ListArjMembers(archive, tools);
    std::optional<ArjHeaderListing> read = ReadArjHeaders(archive);
    ASSERT_TRUE(listed && read) << archive;
    EXPECT_EQ(read->names, *listed) << archive;
    // A sound test leaves the same names for the extraction that follows.
    caches_.arj_listings.Clear();
    // The cache was emptied just before, so a recalled listing can only come from this test.
    // Archives that are not sound are left out of the check.
    if (TestArjWithHost(archive, tools).verdict == Verdict::kSound) {
      EXPECT_EQ(caches_.arj_listings.Recall(archive), listed) << archive;
    }
  }
}

TEST_F(ArjArchives, TheHeadersOfABrokenArchiveGiveNoNames) {
  MakeArj("T.ARJ", {{"FILE_ID.DIZ", "desc"}, {"README.TXT", std::string(300, 'r')}});
  std::string good = ReadBytes(scratch_ / "T.ARJ");
  ASSERT_TRUE(ReadArjHeaders(scratch_ / "T.ARJ"));
  // Starts at the empty file and goes up in steps of 5. The condition keeps at least five bytes
  // off the end, which is more than the four-byte end header, so no cut still holds a complete
  // archive.
  for (std::size_t length = 0; length + 4 < good.size(); length += 5) {
    WriteBytes(scratch_ / "CUT.ARJ", good.substr(0, length));
    EXPECT_FALSE(ReadArjHeaders(scratch_ / "CUT.ARJ")) << "cut at " << length;
  }
  // A flipped byte in the first member's header breaks its check.
  std::string flipped = good;
  std::size_t member = good.find("FILE_ID.DIZ");
  ASSERT_NE(member, std::string::npos);
  // The new letter has the same length as the old, so sizes and offsets still fit and only the
  // header's CRC can reveal the change.
  flipped[member] = 'X';
  WriteBytes(scratch_ / "FLIP.ARJ", flipped);
  EXPECT_FALSE(ReadArjHeaders(scratch_ / "FLIP.ARJ"));
  WriteBytes(scratch_ / "TEXT.ARJ", "just some text\r\n");
  EXPECT_FALSE(ReadArjHeaders(scratch_ / "TEXT.ARJ"));
  // A file that does not exist gives the same empty result as a broken one.
  EXPECT_FALSE(ReadArjHeaders(scratch_ / "NONE.ARJ"));
}

// Counts arj runs by their command letters: t for a test, v for a listing, x for an extraction. A
// v in the log means that the cached names were not used.
TEST_F(ArjArchives, AnExtractionAfterATestReusesItsListing) {
  // An arj in front of the real one that logs each command it is given.
  std::optional<std::filesystem::path> real = Tools().arj;
  ASSERT_TRUE(real);
  scratch_.Write("bin/arj", "#!/bin/sh\necho \"$1\" >>'" + (scratch_ / "arj.log").string() +
                                "'\nexec '" + real->string() + "' \"$@\"\n");
  std::filesystem::permissions(scratch_ / "bin" / "arj", std::filesystem::perms::owner_all);
  std::string path = std::getenv("PATH");
  ::setenv("PATH", ((scratch_ / "bin").string() + ":" + path).c_str(), 1);
  // Hands back the log and deletes it, so each call shows just the commands since the last one.
  auto commands = [&] {
    std::optional<std::string> log = scratch_.Read("arj.log");
    std::filesystem::remove(scratch_ / "arj.log");
    return log.value_or("");
  };
  // The host path itself: our own reader would run no arj at all.
  auto extract = [&](const ArchiverTools& tools) {
    // The old copy goes first, so that the bytes read at the end can only come from this
    // extraction.
    std::filesystem::remove(work() / "FILE_ID.DIZ");
    ExtractTarget target{work(), {}, OverwriteRule{true}};
    EXPECT_EQ(ExtractArjWithHost(scratch_ / "T.ARJ", {"FILE_ID.DIZ"}, target, tools, out_).status,
              0)
        << out_.text();
    return scratch_.Read("work/FILE_ID.DIZ").value_or("");
  };

  MakeArj("T.ARJ", {{"FILE_ID.DIZ", "first"}, {"SUB/FILE_ID.DIZ", "sub"}});
  // Building the archive ran arj through the wrapper too; this drops its entry from the log.
  commands();
  // Names are kept only of files that have settled, as a collection's have: a change after
  // the test must show in the archive's times.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(TestArjWithHost(scratch_ / "T.ARJ", Tools()).verdict, Verdict::kSound);
  EXPECT_EQ(extract(Tools()), "first");
  EXPECT_EQ(commands(), "t\nx\n");
  // A changed archive is listed again.
  std::filesystem::remove(scratch_ / "T.ARJ");
  // The new archive stores the name in small letters, so names kept from the old one would be
  // wrong for it.
  MakeArj("T.ARJ", {{"file_id.diz", "second"}, {"SUB/FILE_ID.DIZ", "sub"}});
  commands();
  EXPECT_EQ(extract(Tools()), "second");
  EXPECT_EQ(commands(), "v\nx\n");
  // Without a test before it, an extraction lists the archive itself.
  caches_.arj_listings.Clear();
  EXPECT_EQ(extract(Tools()), "second");
  EXPECT_EQ(commands(), "v\nx\n");
  // Without the run's shortcuts nothing is kept: the extraction after a test lists too.
  const ArchiverTools plain = FindArchiverTools(SettingsForTests());
  EXPECT_EQ(TestArjWithHost(scratch_ / "T.ARJ", plain).verdict, Verdict::kSound);
  EXPECT_EQ(extract(plain), "second");
  EXPECT_EQ(commands(), "t\nv\nx\n");
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace quillar
