#include "platform/archivers/zip/reduce_decoder.h"

#include <gtest/gtest.h>

#include "archiver_fixture.h"
#include "platform/archivers/zip/zip_archive.h"

namespace quillar {
namespace {

// Writes bits from the low end of each byte first, as the decoder reads them.
class BitWriter {
 public:
  void Put(unsigned value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 0) bytes_.push_back('\0');
      if (value & (1u << i)) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

// A stream whose follower sets are all empty, so that every byte follows as 8 plain bits.
std::string PlainStream(const std::vector<unsigned>& codes) {
  BitWriter writer;
  for (int j = 255; j >= 0; --j) writer.Put(0, 6);
  for (unsigned code : codes) writer.Put(code, 8);
  return writer.bytes();
}

TEST(ReduceDecoder, DecodesEveryReduceMemberOfTheRealArchivesToTheirCrc) {
  QUILLAR_NEED_REALCASES();
  for (const char* name :
       {"sc-Zip.reduce1.zip", "sc-Zip.reduce2.zip", "sc-Zip.reduce3.zip", "sc-Zip.reduce4.zip"}) {
    std::string reason;
    std::unique_ptr<ZipArchive> zip =
        ZipArchive::Open(RealCase(std::string("zip-legacy/") + name), reason);
    ASSERT_TRUE(zip) << name << ": " << reason;
    int reduced = 0;
    for (const ZipMember& member : zip->members()) {
      if (DecoderFor(member) != MemberDecoder::kReduce) continue;
      ++reduced;
      std::uint64_t produced = 0;
      ReadOutcome read =
          zip->Read(member, 1 << 20, [&](std::string_view chunk) { produced += chunk.size(); });
      EXPECT_EQ(read.status, ReadStatus::kOk) << name << " " << member.name << ": " << read.reason;
      EXPECT_EQ(produced, member.size) << name << " " << member.name;
    }
    EXPECT_EQ(reduced, 2) << name;
  }
}

TEST(ReduceDecoder, ExpandsLiteralsEscapedDleAndCopies) {
  // Factor 1 (method 2): DLE, then V = 0x01 (length 1 + 3), then the low distance byte 1
  // (distance 2): "AB" repeated for four more bytes. DLE 0 is a DLE itself.
  std::string stream = PlainStream({'A', 'B', 144, 0x01, 0x01, 144, 0, 'Z'});
  ReduceResult result = DecodeReduce(stream, 2, 8, 1000);
  ASSERT_EQ(result.status, ReduceStatus::kOk);
  EXPECT_EQ(result.data, "ABABAB\x90Z");
}

TEST(ReduceDecoder, UsesFollowerSets) {
  // Byte 'A' has the follower set {'B'}: after 'A', a 0 bit and a 1-bit index give 'B'.
  BitWriter writer;
  for (int j = 255; j >= 0; --j) {
    if (j == 'A') {
      writer.Put(1, 6);
      writer.Put('B', 8);
    } else {
      writer.Put(0, 6);
    }
  }
  writer.Put('A', 8);  // set of byte 0 is empty: 8 plain bits
  writer.Put(0, 1);    // from the follower set
  writer.Put(0, 1);    // index 0
  ReduceResult result = DecodeReduce(writer.bytes(), 5, 2, 1000);
  ASSERT_EQ(result.status, ReduceStatus::kOk);
  EXPECT_EQ(result.data, "AB");
}

TEST(ReduceDecoder, FailsCleanlyOnBrokenStreams) {
  std::string stream = PlainStream({'A', 'B', 'C', 'D'});
  struct Case {
    const char* what;
    std::string input;
    std::uint64_t size;
    ReduceStatus expected;
  };
  BitWriter bad_index;
  for (int j = 255; j >= 0; --j) {
    bad_index.Put(j == 0 ? 3 : 0, 6);
    if (j == 0) bad_index.Put(0x414243, 24);
  }
  bad_index.Put(0, 1);
  bad_index.Put(3, 2);  // index 3 of a set of three
  Case cases[] = {
      {"empty", "", 4, ReduceStatus::kTruncated},
      {"cut in the follower sets", stream.substr(0, 100), 4, ReduceStatus::kTruncated},
      {"cut in the data", stream.substr(0, stream.size() - 2), 4, ReduceStatus::kTruncated},
      {"size beyond the data", stream, 1u << 30, ReduceStatus::kTruncated},
      {"follower index out of range", bad_index.bytes(), 4, ReduceStatus::kCorrupt},
      {"copy reaching before the start", PlainStream({144, 0x7F, 200, 0xFF}), 4, ReduceStatus::kOk},
  };
  for (const Case& c : cases) {
    ReduceResult result = DecodeReduce(c.input, 2, c.size, std::uint64_t{1} << 31);
    EXPECT_EQ(result.status, c.expected) << c.what;
    EXPECT_LE(result.data.size(), c.size) << c.what;
  }
}

TEST(ReduceDecoder, RandomInputNeverProducesMoreThanAsked) {
  // Hostile input: whatever the bytes, the decoder ends with at most `size` bytes of output.
  unsigned seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return seed >> 16;
  };
  for (int round = 0; round < 300; ++round) {
    // Small follower sets, so that the random data reaches the expander.
    BitWriter writer;
    for (int j = 255; j >= 0; --j) {
      unsigned n = next() % 5;
      writer.Put(n, 6);
      for (unsigned i = 0; i < n; ++i) writer.Put(next() & 0xFF, 8);
    }
    std::string input = writer.bytes();
    for (unsigned i = next() % 2000; i > 0; --i) input.push_back(static_cast<char>(next()));
    std::uint64_t size = next() % 5000;
    ReduceResult result = DecodeReduce(input, 2 + round % 4, size, 1 << 20);
    EXPECT_LE(result.data.size(), size);
    if (result.status == ReduceStatus::kOk) {
      EXPECT_EQ(result.data.size(), size);
    }
  }
}

TEST(ReduceDecoder, RefusesSizesBeyondTheLimitAndOtherMethods) {
  std::string stream = PlainStream({'A', 'B'});
  EXPECT_EQ(DecodeReduce(stream, 3, 2, 1).status, ReduceStatus::kTooLarge);
  EXPECT_EQ(DecodeReduce(stream, 1, 2, 10).status, ReduceStatus::kBadMethod);
  EXPECT_EQ(DecodeReduce(stream, 6, 2, 10).status, ReduceStatus::kBadMethod);
}

TEST(ReduceDecoder, DamagedReduceDataMakesTheArchiveDamaged) {
  QUILLAR_NEED_REALCASES();
  // Bytes changed inside the Reduce data of TEST.EXE (the second member): the decoder either
  // meets an impossible code or produces data whose CRC does not match.
  testing::Scratch scratch;
  std::string bytes = ReadBytes(RealCase("zip-legacy/sc-Zip.reduce2.zip"));
  for (std::size_t at = 15000; at < 15016; ++at) bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  WriteBytes(scratch / "R.ZIP", bytes);
  std::string reason;
  std::unique_ptr<ZipArchive> zip = ZipArchive::Open(scratch / "R.ZIP", reason);
  ASSERT_TRUE(zip) << reason;
  const ZipMember& member = zip->members().at(1);
  ASSERT_EQ(member.name, "TEST.EXE");
  ReadOutcome read = zip->Read(member, 1 << 20, {});
  EXPECT_EQ(read.status, ReadStatus::kDamaged);
}

}  // namespace
}  // namespace quillar
