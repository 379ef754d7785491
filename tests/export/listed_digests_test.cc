/*
 * Feeds identity lines to ListedDigests and looks names up again. One test adds single lines
 * directly, the other sends a byte stream through DigestLines, which cuts it into lines. Both call
 * Seal after the last line and before the first Find.
 */
#include "export/listed_digests.h"

#include <gtest/gtest.h>

#include <string>

namespace quillar {
namespace {

const std::string kHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kOther = std::string(64, 'f');

TEST(ListedDigests, ReadsADigestBeforeOrAfterTheName) {
  struct Case {
    std::string line;
    std::string name;      // looked up
    std::string expected;  // hex, or "" for none
  } cases[] = {
      {"1 2 3 4 UTIL.ZIP", "UTIL.ZIP", ""},  // today's lines carry none
      {"1 2 3 4 " + kHex + " UTIL.ZIP", "UTIL.ZIP", kHex},
      {"1 2 3 4 UTIL.ZIP sha256=" + kHex, "UTIL.ZIP", kHex},
      {"1 2 3 4 UTIL.ZIP " + kHex, "UTIL.ZIP", kHex},
      {"1 2 3 4 " + kHex + " README.   ", "README.", kHex},  // the blanks of a short extension
      {"1 2 3 4 README.    sha256=" + kHex, "README.   ", kHex},
      {"1 2 3 4 UTIL.ZIP sha256=" + kHex.substr(1), "UTIL.ZIP", ""},  // too short
      {"1 2 3 4 UTIL.ZIP sha256=" + kHex.substr(1) + "g", "UTIL.ZIP", ""},
      {"1 2 x 4 UTIL.ZIP " + kHex, "UTIL.ZIP", ""},  // not an identity line
      {"1 2 3 4 " + kHex, "UTIL.ZIP", ""},           // no name
      {"1 2 3 4 TOOLONGNAME.ZIP " + kHex, "TOOLONGNAME.ZIP", ""},
  };
  // Each case gets a fresh object, so a digest from one line cannot answer for another.
  for (const Case& c : cases) {
    ListedDigests digests;
    digests.AddLine(c.line);
    digests.Seal();
    const Sha256* found = digests.Find(c.name);
    // Find gives null where no digest is known, which the table writes as an empty string.
    EXPECT_EQ(found ? HexOf(*found) : "", c.expected) << c.line;
  }
}

TEST(ListedDigests, TheLastLineOfANameWinsAndATornLastLineIsNone) {
  ListedDigests digests;
  DigestLines lines(digests);
  const std::string text = "1 2 3 4 " + kHex + " B.ZIP\n1 2 3 4 A.ZIP\n5 6 7 8 " + kOther +
                           " B.ZIP\n9 9 9 9 " + kHex + " C.ZIP\n9 9 9 9 " + kHex + " D.Z";
  // One byte at a time, so that no line arrives whole and DigestLines has to carry each one over
  // between calls.
  for (char c : text) lines.Feed(std::string_view(&c, 1));
  digests.Seal();
  ASSERT_NE(digests.Find("B.ZIP"), nullptr);
  EXPECT_EQ(HexOf(*digests.Find("B.ZIP")), kOther);
  EXPECT_EQ(digests.Find("A.ZIP"), nullptr);
  ASSERT_NE(digests.Find("C.ZIP"), nullptr);
  // "D.Z" would pass as a name and its digest is complete; the missing line feed alone keeps the
  // line out. Otherwise a name torn from a longer one would get the digest.
  EXPECT_EQ(digests.Find("D.Z"), nullptr);
  EXPECT_EQ(digests.Find("D.ZIP"), nullptr);
}

}  // namespace
}  // namespace quillar
