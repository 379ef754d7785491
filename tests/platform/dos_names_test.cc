/*
 * Checks how host file names become DOS names and how such names are normalised and matched
 * against wildcards, all on plain strings. A name that is already legal is only put in capitals,
 * while another gets an alias marked by a tilde. The tests tie the functions together: aliases are
 * passed back through IsDosName, and DosAlias with attempt 0 has to agree with DosNameFor.
 */
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillar {
namespace {

// The cases sit on both sides of each limit: "12345678.123" passes, while "123456789.ZIP" has nine
// characters before the dot and "FILE.ZIPX" four after it. A dot needs text on both sides, so
// ".profile" and "README." fail. Device names are refused in small letters and with an extension
// too, but "NULL" is merely a longer word.
TEST(DosNames, RecognisesDosNames) {
  struct Case {
    const char* name;
    bool dos;
  };
  const Case cases[] = {
      {"FILE.LST", true},
      {"file_id.diz", true},
      {"README", true},
      {"!!!!!!!!.TMP", true},
      {"@@@@@@@@.BAT", true},
      {"A~1.Z", true},
      {"12345678.123", true},
      {"{X}$#&'().-@^", false},  // name part of 9
      {"{X}$#&'(.-@^", true},
      {"123456789.ZIP", false},
      {"FILE.ZIPX", false},
      {"A.B.C", false},
      {".profile", false},
      {"README.", false},
      {"BBS Uploads", false},
      {"50%OFF.ZIP", false},
      {"A<B", false},
      {"A>B", false},
      {"A|B", false},
      {"A*B", false},
      {"A?B", false},
      {"A+B.ZIP", false},
      {"A,B", false},
      {"A;B", false},
      {"A=B", false},
      {"A[B]", false},
      {"caf\xc3\xa9.zip", false},
      {"", false},
      {".", false},
      {"..", false},
      {"NUL", false},
      {"con.txt", false},
      {"LPT1", false},
      {"NULL", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDosName(c.name), c.dos) << c.name;
}

TEST(DosNames, DosNamesAreShownInCapitals) {
  EXPECT_EQ(DosNameFor("file_id.diz"), "FILE_ID.DIZ");
  EXPECT_EQ(DosNameFor("Readme"), "README");
}

TEST(DosNames, AliasesAreFixedFromRunToRun) {
  // Pinned values: an alias that changed would rename archives between runs.
  EXPECT_EQ(DosNameFor("BBS Uploads"), "BB0CAH~4");
  // The second argument demands an alias even for a legal name. The result is RE from the name,
  // four more characters, then the tilde and a digit: eight in all before the extension.
  EXPECT_EQ(DosNameFor("readme.txt", true), "REHIF3~2.TXT");
  EXPECT_EQ(DosNameFor("50%off.zip"), "50EZIZ~9.ZIP");
}

TEST(DosNames, AliasesAreLegalDosNamesWithoutOperators) {
  const char* awkward[] = {"BBS Uploads",     "a b c d e f g.zip",
                           "50%off.zip",      "%PATH%",
                           "<>|.zip",         "x>y|z<w.arj",
                           ".hidden",         "..double",
                           "archive.tar.gz",  "lower.zip",
                           "caf\xc3\xa9.zip", "   ",
                           "*?*.???",         "con",
                           "name.",           "a.verylongext"};
  for (const char* host : awkward) {
    const std::string alias = DosNameFor(host, true);
    EXPECT_TRUE(IsDosName(alias)) << host << " -> " << alias;
    EXPECT_EQ(alias.find_first_of(" <>|%*?"), std::string::npos) << alias;
    EXPECT_NE(alias.find('~'), std::string::npos) << alias;
  }
  // The offsets below rely on the alias filling all eight places before the dot. The extension is
  // taken after the last dot and cut to three characters, and a name without a dot gets none.
  EXPECT_EQ(DosNameFor("archive.tar.gz").substr(0, 2), "AR");
  EXPECT_EQ(DosNameFor("archive.tar.gz").substr(8), ".GZ");
  EXPECT_EQ(DosNameFor("a.verylongext").substr(8), ".VER");
  EXPECT_EQ(DosNameFor("BBS Uploads").find('.'), std::string::npos);
}

TEST(DosNames, AttemptsGiveOtherAliases) {
  std::set<std::string> seen;
  for (unsigned attempt = 0; attempt < 20; ++attempt) {
    seen.insert(DosAlias("Some Long Name.zip", attempt));
  }
  // A set drops duplicates, so a size of 20 means that no two attempts gave the same alias.
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(DosAlias("Some Long Name.zip", 0), DosNameFor("Some Long Name.zip"));
}

// Trailing blanks and dots go even when mixed, so "A .  " becomes "A". Names made of dots alone
// stay as they are, and blanks alone leave an empty name.
TEST(DosNames, NormalisesAsDosCompares) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"readme.   ", "README"},
      {"README.", "README"},
      {"file.lst", "FILE.LST"},
      {"FILE.LST  ", "FILE.LST"},
      {"A .  ", "A"},
      {".", "."},
      {"..", ".."},
      {"...", "..."},
      {"*.*", "*.*"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseDosName(c.in), c.out) << '"' << c.in << '"';
}

// Name and extension are compared separately. A "?" also accepts a missing character at the end of
// a part, so "A?.ZIP" takes "A.ZIP" but not "ABC.ZIP". A pattern without an extension takes only
// names without one, and an empty name matches not even "*.*".
TEST(DosNames, MatchesWildcardsAsTheInterpreterDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "FILE.LST", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "FILE.LST", false},
      {"*.", "README", true},
      {"*.", "FILE.LST", false},
      {"*.ZIP", "A.ZIP", true},
      {"*.zip", "ABCDEFGH.ZIP", true},
      {"*.ZIP", "A.ARJ", false},
      {"*.ZIP", "A.ZI", false},
      {"FILE_ID.DIZ", "file_id.diz", true},
      {"FILE_ID.DIZ", "FILE_ID.DI", false},
      {"A?.ZIP", "AB.ZIP", true},
      {"A?.ZIP", "A.ZIP", true},
      {"A?.ZIP", "ABC.ZIP", false},
      {"?.Z?P", "X.ZIP", true},
      {"*X.TXT", "ABC.TXT", true},  // what follows "*" in a part is ignored
      {"A*", "ABC", true},
      {"A*", "ABC.D", false},
      {"A*.*", "ABC.D", true},
      {"*.?", "A.B", true},
      {"*.?", "A", true},
      {"*.?", "A.BC", false},
      {"????????.???", "ABCDEFGH.ZIP", true},
      {"BB*~1", "BBK3F2~1", true},
      {"README", "README", true},
      {"README", "READMEX", false},
      {"*.*", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(DosNames, FindsWildcards) {
  EXPECT_TRUE(HasWildcard("*.ZIP"));
  EXPECT_TRUE(HasWildcard("A?"));
  EXPECT_FALSE(HasWildcard("FILE.LST"));
}

}  // namespace
}  // namespace quillar
