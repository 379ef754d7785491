/*
 * Runs DIR through the shell fixture and checks its listing in two ways: as text, and by what
 * ParseEntry accepts from it. The second matters because captured listings are read back to find
 * the files to work on, so a listed name must also be one that MOVE can take. Files are made under
 * host names, often in small letters or too long for DOS, and looked up by DOS paths on drive C.
 * Output lands in the fixture's sink or, after a redirection, in a file.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "scan/listing_line.h"
#include "shell/shell_fixture.h"

namespace quillar {
namespace {

using DirCommandTest = ShellFixture;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // A last line without CR LF is taken up to the end of the text. Text that ends in CR LF adds
    // no empty line, since start then equals the size and the loop stops.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> AcceptedNames(const std::string& listing) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(listing)) {
    // Headings and totals give no entry and drop out here, so what is left are the names a reader
    // of the listing would get.
    if (std::optional<ArchiveEntry> entry = ParseEntry(line, "C:\\ZIPS")) {
      names.push_back(entry->Name);
    }
  }
  return names;
}

TEST_F(DirCommandTest, CaptureOfADirectoryWithHostNames) {
  WriteFile("zips/game.zip", std::string(54645, 'x'));
  WriteFile("zips/UTIL.ARJ", "u");
  WriteFile("zips/a long name.zip", "l");
  WriteFile("zips/README", "r");
  MakeDirectory("zips/old");
  Run("DIR C:\\ZIPS /ON > !!!!!!!!.TMP");
  std::optional<std::string> listing = ReadFile("!!!!!!!!.TMP");
  ASSERT_TRUE(listing);
  // With the redirection nothing may reach the screen as well.
  EXPECT_EQ(out(), "");
  std::vector<std::string> names = AcceptedNames(*listing);
  // Four files; the directory "old" is not accepted. This has to be an ASSERT because the names
  // are indexed below.
  ASSERT_EQ(names.size(), 4u) << *listing;
  // In name order, the alias of the long host name among the others.
  std::string alias = names[0];
  EXPECT_NE(alias.find('~'), std::string::npos) << alias;
  EXPECT_EQ(names[1], "GAME.ZIP");
  EXPECT_EQ(names[2], "README.   ");
  EXPECT_EQ(names[3], "UTIL.ARJ");
  // The alias the listing shows is a name MOVE can use.
  MakeDirectory("BAD");
  EXPECT_EQ(Run("MOVE C:\\ZIPS\\" + alias + " C:\\BAD > nul"), 0) << err();
  // MOVE was given the alias, but the file arrives under its full host name.
  EXPECT_TRUE(Exists("BAD/a long name.zip"));
  std::vector<std::string> lines = Lines(*listing);
  EXPECT_EQ(lines[0], " Volume in drive C has no label");
  EXPECT_EQ(lines[2], " Directory of C:\\ZIPS");
}

TEST_F(DirCommandTest, HostNamesBesideTheDosNames) {
  WriteFile("zips/Cool Game Pack 1995.zip", "c");
  WriteFile("zips/util.zip", "u");
  Run("DIR C:\\ZIPS /ON /H");
  std::vector<std::string> files;
  for (const std::string& line : Lines(out())) {
    // Small ".zip" occurs only in the host names: the DOS columns are in capitals and have blanks
    // where the dot would be.
    if (line.find(".zip") != std::string::npos) files.push_back(line);
  }
  ASSERT_EQ(files.size(), 2u) << out();
  // The DOS line as DIR writes it (44 columns), then two blanks and the host name; in name
  // order the alias (CO...) comes first.
  const auto beside = [](const std::string& line, const std::string& host) {
    // 46 is the 44 columns and the two blanks, so the size check also rules out anything behind
    // the host name.
    return line.size() == 46 + host.size() && line.substr(44) == "  " + host;
  };
  EXPECT_TRUE(beside(files[0], "Cool Game Pack 1995.zip")) << files[0];
  EXPECT_NE(files[0].substr(0, 8).find('~'), std::string::npos) << files[0];
  EXPECT_TRUE(files[1].starts_with("UTIL     ZIP             1  ")) << files[1];
  EXPECT_TRUE(beside(files[1], "util.zip")) << files[1];

  // The sink gathers the output of successive runs, so a fresh one is put in before the next
  // listing is checked.
  out_ = StringOutputSink();
  Run("DIR C:\\ZIPS /B /H");
  EXPECT_NE(out().find("UTIL.ZIP  util.zip\r\n"), std::string::npos) << out();
  EXPECT_NE(out().find("  Cool Game Pack 1995.zip\r\n"), std::string::npos) << out();
  // Without /H nothing of the host names shows.
  out_ = StringOutputSink();
  Run("DIR C:\\ZIPS /B");
  EXPECT_EQ(out().find("Cool"), std::string::npos) << out();
}

TEST_F(DirCommandTest, EmptySwitchAndSortOrders) {
  WriteFile("B.ZIP", "bb");
  WriteFile("A.ZIP", "aaa");
  // A slash with no letter behind it is passed over without a message. The listing it leaves in
  // LIST.TXT is the largest file of the next run.
  Run("DIR C:\\ / > LIST.TXT");
  EXPECT_EQ(err(), "");
  Run("DIR C:\\ /O-S > BYSIZE.TXT");
  std::vector<std::string> by_size;
  for (const std::string& line : Lines(ReadFile("BYSIZE.TXT").value_or(""))) {
    if (std::optional<ArchiveEntry> entry = ParseEntry(line, "C:")) by_size.push_back(entry->Name);
  }
  // Largest first: LIST.TXT, then 3 bytes, then 2. BYSIZE.TXT comes last with 0 bytes, because the
  // redirection creates it before DIR looks at the directory.
  EXPECT_EQ(by_size, (std::vector<std::string>{"LIST.TXT", "A.ZIP", "B.ZIP", "BYSIZE.TXT"}));
}

TEST_F(DirCommandTest, InvalidSwitchListsNothing) {
  WriteFile("ZIPS/A.ZIP", "a");
  Run("DIR C:\\ZIPS /X > !!!!!!!!.TMP");
  EXPECT_EQ(err(), "Invalid switch - /X\r\n");
  // The redirection has made the file although DIR wrote nothing; "(missing)" keeps an absent file
  // from passing for an empty one.
  EXPECT_EQ(ReadFile("!!!!!!!!.TMP").value_or("(missing)"), "");
}

TEST_F(DirCommandTest, MissingDirectory) {
  // The answer is the same whether the last part of the path is missing or one before it. An
  // unknown drive, below, is an error and goes to err() instead.
  for (const char* path : {"C:\\NOPE", "C:\\NOPE\\DEEPER"}) {
    out_ = StringOutputSink();
    Run(std::string("DIR ") + path + " /ON");
    EXPECT_NE(out().find("File not found\r\n"), std::string::npos) << path;
    EXPECT_TRUE(AcceptedNames(out()).empty()) << out();
  }
  Run("DIR Q:\\ZIPS");
  EXPECT_EQ(err(), "Invalid drive\r\n");
}

TEST_F(DirCommandTest, PatternsBareAndRecursive) {
  WriteFile("ZIPS/A.ZIP", "a");
  WriteFile("ZIPS/B.ARJ", "b");
  WriteFile("ZIPS/SUB/C.ZIP", "c");
  Run("DIR C:\\ZIPS\\*.ZIP /B");
  EXPECT_EQ(out(), "A.ZIP\r\n");
  out_ = StringOutputSink();
  Run("DIR C:\\ZIPS\\*.ZIP /S /B /L");
  // With /S the bare form gives full paths, since a name alone would not tell the directory; /L
  // puts them in small letters. B.ARJ does not match the pattern.
  EXPECT_EQ(out(), "c:\\zips\\a.zip\r\nc:\\zips\\sub\\c.zip\r\n");
  out_ = StringOutputSink();
  Run("DIR C:\\ZIPS /S");
  EXPECT_NE(out().find(" Directory of C:\\ZIPS\\SUB\r\n"), std::string::npos) << out();
  EXPECT_NE(out().find("     Total files listed:\r\n"), std::string::npos) << out();
}

// DIR shows a hidden host file only when the switch asks for it, so that whatever DIR lists
// is a file MOVE, COPY and DEL can take.
TEST_F(DirCommandTest, AHiddenHostFileShowsOnlyWhenTheSwitchAsksForIt) {
  WriteFile("zips/GAME.ZIP", "g");
  WriteFile("zips/.hidden.zip", "h");
  struct Case {
    const char* switches;
    bool game, hidden;
  };
  for (const Case& c :
       {Case{"", true, false}, Case{" /ON", true, false}, Case{" /A-H", true, false},
        Case{" /B", true, false}, Case{" /A", true, true}, Case{" /AH", false, true},
        Case{" /A /B", true, true}}) {
    SCOPED_TRACE(c.switches);
    // /H is given in each run, so the hidden file would appear under its host name, which is the
    // text searched for below.
    Run(std::string("DIR C:\\ZIPS /H") + c.switches + " > !!!!!!!!.TMP");
    const std::string listing = ReadFile("!!!!!!!!.TMP").value_or("");
    // The bare form writes the name with a dot, the full form in padded columns; either one counts
    // as listed.
    EXPECT_EQ(listing.find("GAME.ZIP") != std::string::npos ||
                  listing.find("GAME     ZIP") != std::string::npos,
              c.game)
        << listing;
    EXPECT_EQ(listing.find(".hidden.zip") != std::string::npos, c.hidden) << listing;
  }
  // The run's own listing command takes only the file it can move.
  Run("DIR C:\\ZIPS /ON > !!!!!!!!.TMP");
  EXPECT_EQ(AcceptedNames(ReadFile("!!!!!!!!.TMP").value_or("")),
            std::vector<std::string>{"GAME.ZIP"});
}

}  // namespace
}  // namespace quillar
