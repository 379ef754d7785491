// Our own ARJ reader against arj itself: every verdict, reason, message and extracted byte
// of the in-process path must equal what the host path (arj t, arj v, arj x) gives.
#include "platform/archivers/arj_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "archiver_fixture.h"
#include "platform/archivers/archivers.h"
#include "platform/archivers/arj_adapter.h"
#include "platform/archivers/arj_decoder.h"
#include "platform/archivers/arj_in_process.h"
#include "platform/archivers/arj_listing_cache.h"
#include "platform/archivers/crc32.h"

namespace quillar {
namespace {

// Assembles a little-endian number from its highest byte down: bytes 10 02 at width 2 give 0x02
// first, then 0x0210, which is 528. The cast to unsigned char keeps a byte of 0x80 or more from
// being sign-extended into the upper bits. There is no bounds check, so at + width must lie inside
// the string.
std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Where one header of an archive made by arj lies.
struct HeaderAt {
  std::size_t at;    // the "60 EA"
  std::size_t size;  // of the basic header
  std::size_t data;  // the member's data, after the extended headers
  std::size_t packed;
};

// The main header, then every local header, read the plain way (the archives are sound).
std::vector<HeaderAt> Headers(const std::string& bytes) {
  // The result starts with the main header, so headers[0] is the archive itself and headers[1] its
  // first member. The tests index it that way.
  std::vector<HeaderAt> headers;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    std::size_t size = Little(bytes, at + 2, 2);
    // A header size of zero marks the end header, so anything that follows it is not walked.
    if (size == 0) break;
    // Signature and size word take 4 bytes, then come the basic header and its 4-byte CRC. Each
    // extended header after that has a 2-byte size, its content and another CRC; the loop skips
    // them until it reads a size of zero.
    std::size_t data = at + 4 + size + 4;
    while (Little(bytes, data, 2) != 0) data += 2 + Little(bytes, data, 2) + 4;
    // The zero size word that ends the extended headers is itself 2 bytes long and still lies in
    // front of the data.
    data += 2;
    // The main header carries no member data, so its packed size is taken as 0 and the next header
    // follows it at once. A local header keeps its packed size 12 bytes into the basic header.
    std::size_t packed = headers.empty() ? 0 : Little(bytes, at + 4 + 12, 4);
    headers.push_back({at, size, data, packed});
    at = data + packed;
  }
  return headers;
}

// Sets one byte of a basic header and gives the header a fresh CRC.
std::string Patched(std::string bytes, const HeaderAt& header, std::size_t field, int value) {
  // The field offset counts from the first byte of the basic header, 4 bytes past the signature.
  // Field 20 of a header at 100 is therefore byte 124.
  bytes[header.at + 4 + field] = static_cast<char>(value);
  // With the CRC recomputed over the basic header, the header still passes its own check. A test
  // then sees how the changed value is judged, not how a broken header is.
  std::uint32_t crc = Crc32(std::string_view(bytes).substr(header.at + 4, header.size));
  for (int i = 0; i < 4; ++i) {
    bytes[header.at + 4 + header.size + i] = static_cast<char>(crc >> (8 * i));
  }
  return bytes;
}

// XOR with a nonzero value always changes the byte, and no checksum is repaired. That is the
// difference from Patched: here the checks themselves have to notice.
std::string Flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x41);
  return bytes;
}

// Deterministic bytes: noise, and text of words with a skewed choice, so that the literal
// tables get long codes and the output runs over several windows and blocks.
std::string Noise(std::size_t size, unsigned seed) {
  // The generator's state is the by-value seed, so one size and seed give the same bytes in every
  // run. Bits 16 to 23 are used because the low bits of such a generator repeat after short
  // periods.
  std::string bytes;
  while (bytes.size() < size) {
    seed = seed * 1103515245 + 12345;
    bytes.push_back(static_cast<char>(seed >> 16));
  }
  return bytes;
}

// The same size and seed give the same text again, so a test can call this a second time for the
// expected content instead of keeping a copy.
std::string Prose(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"the",    "archive", "of",        "sysop", "board", "file",
                                       "upload", "door",    "game",      "menu",  "modem", "zmodem",
                                       "list",   "index",   "shareware", "x",     "Q7",    "{}",
                                       "0x3F",   "~~",      "\t",        "\r\n",  "#",     "%"};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245 + 12345;
    unsigned pick = (seed >> 16) % 1000;
    // Squares make the first words common and the last ones rare.
    std::size_t word = 0;
    while ((word + 1) * (word + 1) * 1000 / 576 <= pick && word + 1 < std::size(kWords)) ++word;
    text += kWords[word];
    // Different bits of the one draw decide the word, the gap and the stray byte. About one gap in
    // seven is a line break, and about one word in 97 is followed by an arbitrary byte, which may
    // be 0x80 or above.
    text += (seed >> 8) % 7 == 0 ? "\r\n" : " ";
    if ((seed >> 4) % 97 == 0) text.push_back(static_cast<char>(seed >> 24));
  }
  // The last round can overshoot, so the text is cut to exactly the size asked for, possibly in
  // the middle of a word.
  text.resize(size);
  return text;
}

// Holds everything an extraction leaves behind, so that one EXPECT_EQ compares the own and the
// host path in full. The defaulted comparison takes in each field, including the content of the
// files by name.
struct Extraction {
  int status = 0;
  int written = 0;
  bool tool_missing = false;
  std::string messages;
  std::map<std::string, std::string> files;
  bool operator==(const Extraction&) const = default;
};

// googletest prints a mismatch through this operator. Files appear as name and size, since some of
// them run to hundreds of thousands of bytes; two results can therefore print alike and still
// differ in content.
std::ostream& operator<<(std::ostream& out, const Extraction& e) {
  out << "status " << e.status << ", written " << e.written << ", messages [" << e.messages
      << "], files";
  for (const auto& [name, bytes] : e.files) out << " " << name << "(" << bytes.size() << ")";
  return out;
}

class ArjAgainstArj : public ArchiverFixture {
 protected:
  // The limit bounds an arj that never ends on broken input. ExpectSameAsArj recognises that
  // outcome by its warning.
  ArchiverTools HostTools() const {
    ArchiverTools tools = Tools();
    tools.timeout_seconds = 20;
    return tools;
  }

  // Runs one of the two paths into a directory of its own and gathers the result. Both paths get
  // the same target rule, tools and kind of message sink, so a difference can only come from the
  // path taken.
  Extraction Extract(bool own, const std::filesystem::path& archive,
                     const std::vector<std::string>& patterns) {
    std::filesystem::path directory = scratch_ / (own ? "own" : "host");
    // The directory is emptied first, so files of an earlier case are neither overwritten nor
    // counted as output of this one. The shared listing cache is cleared below for the same
    // reason: tests reuse one archive name for different contents.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directory(directory);
    ExtractTarget target{directory, {}, OverwriteRule{true}};
    StringOutputSink out;
    ArjListingCache::Instance().Clear();
    ExtractReport report;
    if (own) {
      // An empty optional means the reader declines the archive. That is a failure here, and the
      // report then keeps its default values.
      std::optional<ExtractReport> in_process =
          ExtractArjInProcess(archive, patterns, target, HostTools(), out);
      EXPECT_TRUE(in_process) << archive << " was left to arj";
      if (in_process) report = *in_process;
    } else {
      report = ExtractArjWithHost(archive, patterns, target, HostTools(), out);
    }
    Extraction result{report.status, report.written, report.tool_missing, out.text(), {}};
    for (const std::string& name : NamesIn(directory)) {
      result.files[name] = ReadBytes(directory / name);
    }
    return result;
  }

  // The reader and arj agree on the test and on the extractions; `what` names the case.
  void ExpectSameAsArj(const std::filesystem::path& archive, const std::string& what) {
    // The assertion below leaves only this helper when it fails, so a caller's loop goes on with
    // its next case. Callers must pass archives the reader is expected to handle itself.
    TestReport host = TestArjWithHost(archive, HostTools());
    std::optional<TestReport> own = TestArjInProcess(archive, HostTools());
    ASSERT_TRUE(own) << what << " was left to arj";
    if (host.verdict == Verdict::kUntested && host.warnings.size() == 1 &&
        (host.warnings[0] == "arj did not finish in time" ||
         host.warnings[0].starts_with("arj ended by signal"))) {
      // arj loops on some broken code tables and crashes on some cut ones: it gives no
      // verdict, and the reader finds the data bad.
      EXPECT_EQ(own->verdict, Verdict::kDamaged) << what;
      return;
    }
    // Verdict and reason must match exactly. Warnings are not compared; the host's are only used
    // above to recognise an arj that hung or crashed.
    EXPECT_EQ(own->verdict, host.verdict) << what;
    EXPECT_EQ(own->reason, host.reason) << what;
    // One exact name and one pattern for everything: the first exercises the choice of a single
    // member, the second the writing of all that may be extracted.
    for (const std::vector<std::string>& patterns :
         {std::vector<std::string>{"FILE_ID.DIZ"}, std::vector<std::string>{"*.*"}}) {
      EXPECT_EQ(Extract(true, archive, patterns), Extract(false, archive, patterns))
          << what << ", extracting " << patterns[0];
    }
  }

  // An archive made by arj from files (paths kept) with arj's further switches.
  std::string MakeArchive(const std::string& name, const std::map<std::string, std::string>& files,
                          const std::string& switches) {
    // The sources live in a folder of their own and arj runs inside it, so the stored names are
    // relative paths. The archive is written one level up, outside the files being packed.
    std::filesystem::path source = scratch_ / "src";
    std::filesystem::remove_all(source);
    std::string command = "cd '" + source.string() + "' && arj a -y " + switches + " ../" + name;
    // The map's sorted order becomes the order of names on the command line, and tests that take
    // headers[1] for FILE_ID.DIZ rely on it. Names are put between single quotes for the shell, so
    // they must not contain one.
    for (const auto& [file, bytes] : files) {
      std::filesystem::create_directories((source / file).parent_path());
      WriteBytes(source / file, bytes);
      command += " '" + file + "'";
    }
    testing::Sh(command + " >/dev/null");
    std::filesystem::remove_all(source);
    return ReadBytes(scratch_ / name);
  }
};

TEST_F(ArjAgainstArj, EveryMethodSoundAndDamaged) {
  // The contents are chosen to differ in how they pack: nothing at all, noise, one very long run,
  // mixed text and a regular binary table. The nested FILE_ID.DIZ shares its base name with the
  // top-level one, so the two must be told apart.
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
         // Each entry is a 4-byte counter that grows by 7, so 15000 entries fill the 60000 bytes
         // exactly.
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
    // One header more than there are files, for the main header. This also guards the indexes 1
    // and 2 used below.
    ASSERT_EQ(headers.size(), files.size() + 1) << name;
    // The member with the most packed data, and a header after the first.
    const HeaderAt* largest = &headers[1];
    // The main header has a packed size of 0 and so can never win. The member found has enough
    // data that its middle lies well inside the packed bytes.
    for (const HeaderAt& header : headers) {
      if (header.packed > largest->packed) largest = &header;
    }
    // Damage here comes after the main header and a complete first member, so a reader has already
    // accepted part of the archive when it meets it.
    const HeaderAt& second = headers[2];
    // Each variant breaks one thing. Flipping the lowest bit of the byte at field 20 changes the
    // stated data CRC under a valid header CRC, so only the data check can fail. The end header is
    // the four bytes 60 EA 00 00: cutting 4 removes it, cutting 2 leaves its signature. Strings
    // with zero bytes inside need an explicit length.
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
  scratch_.Write("src/DIR.DIZ/IN.TXT", "in");
  scratch_.Write("src/TARGET.TXT", "target");
  std::filesystem::create_symlink("TARGET.TXT", scratch_ / "src" / "FILE_ID.DIZ");
  testing::Sh("cd '" + (scratch_ / "src").string() +
              "' && arj a -y -a1 ../LINKS.ARJ FILE_ID.DIZ DIR.DIZ TARGET.TXT >/dev/null");
  ExpectSameAsArj(scratch_ / "LINKS.ARJ", "a link and a directory");
  // Agreement with arj alone would also hold if both wrote the link. This pins the result itself:
  // neither the link nor the directory comes out, only the ordinary file.
  Extraction links = Extract(true, scratch_ / "LINKS.ARJ", {"*.*"});
  EXPECT_EQ(links.files, (std::map<std::string, std::string>{{"TARGET.TXT", "target"}}));

  MakeArchive("TEXT.ARJ", {{"FILE_ID.DIZ", Prose(3000, 4)}, {"B.TXT", "a\r\nb\n"}}, "-t1");
  ExpectSameAsArj(scratch_ / "TEXT.ARJ", "text members");
}

TEST_F(ArjAgainstArj, RealWorldArchives) {
  QUILLAR_NEED_REALCASES();
  std::vector<std::filesystem::path> archives;
  for (const char* folder : {"arj", "corrupt"}) {
    for (const auto& entry : std::filesystem::directory_iterator(RealCase(folder))) {
      std::string name = entry.path().filename().string();
      // The lower-case copy serves the extension check only; the path is kept as found. tolower
      // needs the cast because a negative char is outside its domain.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name.ends_with(".arj")) archives.push_back(entry.path());
    }
  }
  // Without archives the loop below would pass without having tested anything.
  ASSERT_FALSE(archives.empty());
  // Garbled members, and headers that are no archive's, are arj's to judge.
  const std::set<std::string> for_arj = {"sc-Arj.encrypted.arj", "cc-zero_sized_headers-fail.arj"};
  for (const std::filesystem::path& archive : archives) {
    // For these the reader must decline, and the public TestArj must then give just what the host
    // path gives.
    if (for_arj.count(archive.filename().string()) != 0) {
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

TEST_F(ArjAgainstArj, WhatTheReaderDoesNotKnowGoesToArj) {
  std::string good =
      MakeArchive("G.ARJ", {{"FILE_ID.DIZ", "desc"}, {"PROSE.TXT", Prose(5000, 3)}}, "-m1");
  std::vector<HeaderAt> headers = Headers(good);
  ASSERT_EQ(headers.size(), 3u);
  // These references point into the vector, which must not grow while they are in use.
  const HeaderAt& main = headers[0];
  const HeaderAt& diz = headers[1];
  const HeaderAt& prose = headers[2];
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Patched refreshes the header CRC, so it is the changed value that makes the reader decline,
  // not a failed check. The last case drops the main header by starting the archive at its first
  // local one.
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
    // Both entry points must decline, each on its own, since a caller may extract without testing
    // first.
    EXPECT_FALSE(TestArjInProcess(scratch_ / "V.ARJ", HostTools())) << c.what;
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
  // The two names differ only in case, so the map keeps both, and so must the file system the
  // sources are written to. Testing writes no files, so the clash matters to the extraction alone.
  EXPECT_TRUE(TestArjInProcess(scratch_ / "TWICE.ARJ", HostTools()));
  EXPECT_FALSE(ExtractArjInProcess(scratch_ / "TWICE.ARJ", {"FILE_ID.DIZ"},
                                   {work(), {}, OverwriteRule{true}}, HostTools(), out_));
}

TEST_F(ArjAgainstArj, ASoundArchiveRunsNoArjAtAll) {
  // The real path must be resolved before PATH changes, because the wrapper calls it by this path.
  // Looked up later, the wrapper would find and run itself.
  std::optional<std::filesystem::path> real = Tools().arj;
  ASSERT_TRUE(real);
  // The wrapper appends its first argument to a log and then becomes the real arj. The log is
  // created by the first call, so a missing log proves that no arj was run through PATH.
  scratch_.Write("bin/arj", "#!/bin/sh\necho \"$1\" >>'" + (scratch_ / "arj.log").string() +
                                "'\nexec '" + real->string() + "' \"$@\"\n");
  std::filesystem::permissions(scratch_ / "bin" / "arj", std::filesystem::perms::owner_all);
  MakeArchive("T.ARJ", {{"FILE_ID.DIZ", Prose(900, 1)}, {"README.TXT", Prose(9000, 2)}}, "-m1");
  // The copy is needed because setenv may invalidate the pointer getenv returned. The archive is
  // made before the change, so packing it leaves no line in the log.
  std::string path = std::getenv("PATH");
  ::setenv("PATH", ((scratch_ / "bin").string() + ":" + path).c_str(), 1);
  // The checks from here on are EXPECT, not ASSERT: leaving early would skip the line that
  // restores PATH for the tests that follow.
  EXPECT_EQ(Run(&RunArj, {"t", "C:\\T.ARJ"}), 0);
  EXPECT_EQ(Run(&RunArj, {"x", "C:\\T.ARJ", "FILE_ID.DIZ"}), 0) << out_.text();
  EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), Prose(900, 1));
  EXPECT_FALSE(scratch_.Exists("arj.log"));
  ::setenv("PATH", path.c_str(), 1);
}

// Mutated archives, read by the reader alone: every walk ends, in bounded time, and no
// member's bytes exceed its stated size. A sample is also held against arj.
TEST_F(ArjAgainstArj, MutatedArchivesStayInBounds) {
  std::vector<std::string> seeds;
  for (int method : {1, 4}) {
    seeds.push_back(MakeArchive(
        "S.ARJ",
        {{"FILE_ID.DIZ", Prose(400, 8)}, {"A.TXT", Prose(3000, 6)}, {"B.BIN", Noise(300, 2)}},
        "-m" + std::to_string(method)));
    // arj adds to an archive that already exists, so the second seed would otherwise hold the
    // members of the first as well.
    std::filesystem::remove(scratch_ / "S.ARJ");
  }
  unsigned seed = 11;
  // The fixed starting seed makes the sequence the same in every run, so the round number in a
  // failure message is enough to reproduce it. The bound must not be zero.
  auto next = [&seed](unsigned below) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % below;
  };
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < 3000; ++round) {
    // A copy, so changes do not pile up over the rounds. Even rounds start from the method 1
    // archive, odd ones from method 4.
    std::string bytes = seeds[round % seeds.size()];
    for (unsigned flips = 1 + next(4); flips > 0; --flips) {
      switch (next(4)) {
        case 0:
          bytes[next(static_cast<unsigned>(bytes.size()))] = static_cast<char>(next(256));
          break;
        case 1:
          bytes[next(static_cast<unsigned>(bytes.size()))] ^= static_cast<char>(1 << next(8));
          break;
        case 2:
          // The added 1 keeps at least one byte, since a later change in the same round takes a
          // position modulo the size.
          bytes.resize(next(static_cast<unsigned>(bytes.size())) + 1);
          break;
        default:  // a size field made large
          bytes[next(static_cast<unsigned>(bytes.size()))] = '\xFF';
          break;
      }
    }
    WriteBytes(scratch_ / "F.ARJ", bytes);
    ArjWalk walk = WalkArjArchive(
        scratch_ / "F.ARJ",
        [](const ArjMember& member) {
          // A changed size field can claim up to 4 GiB. Members that state more than 1 MiB are
          // only checked, so their bytes are not kept in memory.
          return member.original_size <= (1u << 20) ? ArjMemberUse::kKeep : ArjMemberUse::kCheck;
        },
        [&](const ArjMember& member, std::optional<std::string> kept) {
          if (kept) {
            // At most, not exactly, the stated size: damaged data may give fewer bytes.
            EXPECT_LE(kept->size(), member.original_size);
          }
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(10));
    EXPECT_FALSE(walk.out_of_time) << "round " << round;
    // At most 75 rounds, 0, 40 and so on to 2960, are compared, as each one starts arj several
    // times. Archives the reader hands over are left out because ExpectSameAsArj requires it to
    // judge them itself.
    if (round % 40 == 0 && !walk.hand_over) {
      ExpectSameAsArj(scratch_ / "F.ARJ", "mutation round " + std::to_string(round));
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
}

TEST(ArjDecoder, StopsAtTheStatedSizeWhateverTheInput) {
  std::string out;
  // No input at all reads as zero bits: in every method a run of literal zero bytes (for
  // 1 to 3, tables of one symbol each, coded in no bits).
  for (int method = 1; method <= 4; ++method) {
    EXPECT_EQ(DecodeArjBytes(method, "", 1000, out, 4096), ArjDecodeStatus::kOk) << method;
    // The same string goes through all four methods, so this also shows that a call replaces
    // earlier output instead of adding to it.
    EXPECT_EQ(out, std::string(1000, '\0')) << method;
  }
  // A length table that claims more lengths than it has symbols is bad data.
  EXPECT_EQ(DecodeArjBytes(1, std::string("\x00\x01\xFF\xFF", 4), 10, out, 4096),
            ArjDecodeStatus::kBadData);
  // Method 0 is stored data and has no code to decode, so the decoder rejects it. A stated size of
  // 0 succeeds without output, whatever the input holds.
  EXPECT_EQ(DecodeArjBytes(0, "abc", 3, out, 4096), ArjDecodeStatus::kBadData);
  EXPECT_EQ(DecodeArjBytes(1, "anything", 0, out, 4096), ArjDecodeStatus::kOk);
  EXPECT_TRUE(out.empty());
  // Random input never gives more than the stated size.
  for (unsigned seed = 1; seed < 400; ++seed) {
    std::string packed = Noise(200 + seed, seed);
    for (int method = 1; method <= 4; ++method) {
      // The status is ignored on purpose, as noise may decode or be rejected. Only the limit on
      // the output counts.
      DecodeArjBytes(method, packed, 5000, out, 1 << 20);
      EXPECT_LE(out.size(), 5000u);
    }
  }
}

}  // namespace
}  // namespace quillar
