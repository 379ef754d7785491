// Our own ARJ reader against arj itself: every verdict, reason, message and extracted byte
// of the in-process path must equal what the host path (arj t, arj v, arj x) gives.
#include "platform/archivers/arj/arj_reader.h"

#include <gtest/gtest.h>

#include <chrono>

#include "arj_against_arj.h"

namespace quillar {
namespace {

// For each of arj's methods 0 to 4 the same seven files go into one archive, and sixteen variants
// of its bytes are then judged. Damage is placed by the offsets that Headers reports, so it hits
// the intended field however long the packed data turns out.
TEST_F(ArjAgainstArj, EveryMethodSoundAndDamaged) {
  const std::map<std::string, std::string> files = {
      {"FILE_ID.DIZ", "A small description\r\nfor the board\r\n" + std::string(60, '*') + "\r\n"},
      {"EMPTY.TXT", ""},
      {"NOISE.BIN", Noise(20000, 5)},
      {"REPEAT.TXT", std::string(300000, 'r')},
      {"PROSE.TXT", Prose(200000, 9)},
      {"SUB/DEEP/FILE_ID.DIZ", "not the top-level one"},
      {"TABLE.BIN",
       [] {
         std::string table;
         // The counter goes in as four raw bytes at a time and steps by 7, so 15000 entries fill
         // exactly 60000 bytes and the last value is 14999 * 7 = 104993.
         for (std::uint32_t i = 0; table.size() < 60000; i += 7) {
           table.append(reinterpret_cast<const char*>(&i), 4);
         }
         return table;
       }()},
  };
  for (int method = 0; method <= 4; ++method) {
    std::string name = "M" + std::to_string(method) + ".ARJ";
    std::string good = MakeArchive(name, files, "-m" + std::to_string(method));
    std::vector<HeaderAt> headers = Headers(good);
    // Seven files and the main header make eight. The use of headers[1] and headers[2] below
    // relies on this check.
    ASSERT_EQ(headers.size(), files.size() + 1) << name;
    // The member with the most packed data, and a header after the first.
    const HeaderAt* largest = &headers[1];
    for (const HeaderAt& header : headers) {
      if (header.packed > largest->packed) largest = &header;
    }
    const HeaderAt& second = headers[2];
    // Field offsets count from at + 4, past two signature bytes and two size bytes, which is why
    // the CRC byte is read at at + 4 + 20. The end header is just those four bytes with a size of
    // zero: dropping 4 from the end removes it whole, dropping 2 leaves its signature without a
    // size. Its literal needs the explicit length 4, or the string would stop at the first zero
    // byte.
    const std::map<std::string, std::string> variants = {
        {"sound", good},
        {"flipped data", Flipped(good, largest->data + largest->packed / 2)},
        {"flipped first data byte", Flipped(good, largest->data)},
        {"flipped header", Flipped(good, second.at + 4 + second.size - 3)},
        {"flipped header size", Flipped(good, second.at + 2)},
        {"flipped signature", Flipped(good, second.at)},
        {"stated CRC wrong", Patched(good, *largest, 20, good[largest->at + 4 + 20] ^ 1)},
        {"cut in data", good.substr(0, largest->data + largest->packed / 2)},
        {"cut in header", good.substr(0, second.at + 10)},
        {"cut before the end header", good.substr(0, good.size() - 4)},
        {"cut in the end header", good.substr(0, good.size() - 2)},
        {"trailing junk", good + "JUNK\x60\xEA\x10\x00 and more"},
        {"in front of a program", std::string(3000, 'M') + good},
        {"main header only", good.substr(0, headers[1].at) + std::string("\x60\xEA\0\0", 4)},
        {"empty file", ""},
        {"text", "just some text\r\n"},
    };
    for (const auto& [what, bytes] : variants) {
      WriteBytes(scratch_ / "V.ARJ", bytes);
      ExpectSameAsArj(scratch_ / "V.ARJ", name + ", " + what);
    }
  }
}

TEST_F(ArjAgainstArj, LinksDirectoriesAndTextMembers) {
  // The directory bears a name like a file's, so its name alone does not give it away.
  scratch_.Write("src/DIR.DIZ/IN.TXT", "in");
  scratch_.Write("src/TARGET.TXT", "target");
  std::filesystem::create_symlink("TARGET.TXT", scratch_ / "src" / "FILE_ID.DIZ");
  testing::Sh("cd '" + (scratch_ / "src").string() +
              "' && arj a -y -a1 ../LINKS.ARJ FILE_ID.DIZ DIR.DIZ TARGET.TXT >/dev/null");
  ExpectSameAsArj(scratch_ / "LINKS.ARJ", "a link and a directory");
  Extraction links = Extract(true, scratch_ / "LINKS.ARJ", {"*.*"});
  // Even when *.* is asked for, one plain file comes out: neither the link nor the directory may
  // leave anything.
  EXPECT_EQ(links.files, (std::map<std::string, std::string>{{"TARGET.TXT", "target"}}));

  // B.TXT mixes a CRLF with a bare LF, so both line ends pass through the text type.
  MakeArchive("TEXT.ARJ", {{"FILE_ID.DIZ", Prose(3000, 4)}, {"B.TXT", "a\r\nb\n"}}, "-t1");
  ExpectSameAsArj(scratch_ / "TEXT.ARJ", "text members");
}

TEST_F(ArjAgainstArj, RealWorldArchives) {
  QUILLAR_NEED_REALCASES();
  std::vector<std::filesystem::path> archives;
  for (const char* folder : {"arj", "corrupt"}) {
    for (const auto& entry : std::filesystem::directory_iterator(RealCase(folder))) {
      std::string name = entry.path().filename().string();
      // Only the copy used for the extension check is lowered; the path keeps its case. The cast
      // matters because tolower is undefined for a negative char.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name.ends_with(".arj")) archives.push_back(entry.path());
    }
  }
  // Folders without a single .arj file would otherwise let the loop below pass without comparing
  // anything.
  ASSERT_FALSE(archives.empty());
  // Garbled members, and headers that are no archive's, are arj's to judge.
  const std::set<std::string> for_arj = {"sc-Arj.encrypted.arj", "cc-zero_sized_headers-fail.arj"};
  for (const std::filesystem::path& archive : archives) {
    if (for_arj.count(archive.filename().string()) != 0) {
      // The in-process test must give no report here, so TestArj has to end at arj's own verdict
      // and reason.
      EXPECT_FALSE(TestArjInProcess(archive, HostTools())) << archive;
      TestReport report = TestArj(archive, HostTools());
      TestReport host = TestArjWithHost(archive, HostTools());
      EXPECT_EQ(report.verdict, host.verdict) << archive;
      EXPECT_EQ(report.reason, host.reason) << archive;
      continue;
    }
    ExpectSameAsArj(archive, archive.filename().string());
  }
}

// Each case changes one header byte, or drops the main header, to make something our reader must
// decline. Declining is an empty result, not a verdict of damage.
TEST_F(ArjAgainstArj, WhatTheReaderDoesNotKnowGoesToArj) {
  std::string good =
      MakeArchive("G.ARJ", {{"FILE_ID.DIZ", "desc"}, {"PROSE.TXT", Prose(5000, 3)}}, "-m1");
  std::vector<HeaderAt> headers = Headers(good);
  ASSERT_EQ(headers.size(), 3u);
  const HeaderAt& main = headers[0];
  const HeaderAt& diz = headers[1];
  const HeaderAt& prose = headers[2];
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The values written at offset 4 share the bit 0x10 and add one bit that the label names, such
  // as 0x11 for garbled and 0x50 for secured. The last case is not a patch: it cuts away all that
  // stands before the first member's header.
  const Case cases[] = {
      {"unknown method", Patched(good, prose, 5, 7)},
      {"unknown file type", Patched(good, prose, 6, 9)},
      {"comment header as a member", Patched(good, prose, 6, 2)},
      {"garbled member", Patched(good, diz, 4, 0x11)},
      {"continued in the next volume", Patched(good, prose, 4, 0x14)},
      {"continued from a volume", Patched(good, diz, 4, 0x18)},
      {"multi-volume archive", Patched(good, main, 4, 0x14)},
      {"secured archive", Patched(good, main, 4, 0x50)},
      {"newer version", Patched(good, diz, 2, 99)},
      {"member of chapters", Patched(good, prose, 29, 1)},
      {"archive of chapters", Patched(good, main, 29, 1)},
      {"local header first", good.substr(diz.at)},
  };
  for (const Case& c : cases) {
    WriteBytes(scratch_ / "V.ARJ", c.bytes);
    EXPECT_FALSE(TestArjInProcess(scratch_ / "V.ARJ", HostTools())) << c.what;
    // Extraction must decline as well, even where FILE_ID.DIZ itself is untouched, as in "unknown
    // method", which patches PROSE.TXT.
    EXPECT_FALSE(ExtractArjInProcess(scratch_ / "V.ARJ", {"FILE_ID.DIZ"},
                                     {work(), {}, OverwriteRule{true}}, HostTools(), out_))
        << c.what;
    // The whole test is arj's.
    TestReport report = TestArj(scratch_ / "V.ARJ", HostTools());
    TestReport host = TestArjWithHost(scratch_ / "V.ARJ", HostTools());
    EXPECT_EQ(report.verdict, host.verdict) << c.what;
    EXPECT_EQ(report.reason, host.reason) << c.what;
  }
  // A name the extraction would take twice is arj's too; the test is not.
  MakeArchive("TWICE.ARJ", {{"FILE_ID.DIZ", "upper"}, {"file_id.diz", "lower"}}, "");
  EXPECT_TRUE(TestArjInProcess(scratch_ / "TWICE.ARJ", HostTools()));
  EXPECT_FALSE(ExtractArjInProcess(scratch_ / "TWICE.ARJ", {"FILE_ID.DIZ"},
                                   {work(), {}, OverwriteRule{true}}, HostTools(), out_));
}

TEST_F(ArjAgainstArj, ASoundArchiveRunsNoArjAtAll) {
  // The real arj is looked up before PATH changes. Looked up later, it would be the wrapper, which
  // would then exec itself without end.
  std::optional<std::filesystem::path> real = Tools().arj;
  ASSERT_TRUE(real);
  scratch_.Write("bin/arj", "#!/bin/sh\necho \"$1\" >>'" + (scratch_ / "arj.log").string() +
                                "'\nexec '" + real->string() + "' \"$@\"\n");
  std::filesystem::permissions(scratch_ / "bin" / "arj", std::filesystem::perms::owner_all);
  // The archive is built while PATH still leads to the real arj, because a build through the
  // wrapper would leave a log of its own.
  MakeArchive("T.ARJ", {{"FILE_ID.DIZ", Prose(900, 1)}, {"README.TXT", Prose(9000, 2)}}, "-m1");
  std::string path = std::getenv("PATH");
  ::setenv("PATH", ((scratch_ / "bin").string() + ":" + path).c_str(), 1);
  EXPECT_EQ(Run(&RunArj, {"t", "C:\\T.ARJ"}), 0);
  EXPECT_EQ(Run(&RunArj, {"x", "C:\\T.ARJ", "FILE_ID.DIZ"}), 0) << out_.text();
  EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), Prose(900, 1));
  // The wrapper logs before it runs anything, so a missing log shows that neither command started
  // it.
  EXPECT_FALSE(scratch_.Exists("arj.log"));
  ::setenv("PATH", path.c_str(), 1);
}
}  // namespace
}  // namespace quillar
