#include "export/cp437_utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/process/console.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

// What iconv makes of bytes, as an outside reference for the table.
std::string Iconv(const std::string& bytes) {
  const testing::Scratch dir;
  dir.Write("in", bytes);
  std::FILE* pipe = popen(("iconv -f CP437 -t UTF-8 '" + (dir / "in").string() + "'").c_str(), "r");
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  return text;
}

TEST(Cp437Utf8, EachByteBecomesItsGlyph) {
  // Bytes 1 to 126 stay as they are; 127 is the house the console shows (iconv keeps it a
  // control character); 128 to 255 agree with iconv, byte by byte.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    std::string decoded;
    AppendCp437AsUtf8(decoded, one);
    if (byte < 127) {
      EXPECT_EQ(decoded, one) << byte;
    } else if (byte == 127) {
      EXPECT_EQ(decoded, "\u2302");
    } else {
      EXPECT_EQ(decoded, Iconv(one)) << byte;
    }
    EXPECT_EQ(decoded, byte < 127 ? one : std::string(Cp437Glyph(static_cast<unsigned char>(byte))))
        << "the console's glyph of " << byte;
  }
}

TEST(Cp437Utf8, AllBytesAtOnceAsIconvGivesThemPastTheHouse) {
  std::string all;
  for (int byte = 128; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string text = "plain " + all + " plain";
  std::string decoded;
  AppendCp437AsUtf8(decoded, text);
  EXPECT_EQ(decoded, Iconv(text));
}

TEST(Cp437Utf8, DropsTheCarriageReturnOfEachLineEndAcrossPieces) {
  const std::string text = "a\r\nb\rc\r\r\n\xB0\r\n\r";
  const std::string expected = "a\nb\rc\r\n\u2591\n\r";
  for (std::size_t piece = 1; piece <= text.size(); ++piece) {
    std::string out;
    bool pending = false;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      AppendCp437AsUtf8DroppingCr(out, std::string_view(text).substr(at, piece), pending);
    }
    FinishCrLf(out, pending);
    EXPECT_EQ(out, expected) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace quillar
