/*
 * Runs the PKUNZIP command on small archives and compares its status, its output and the files it
 * leaves. MakeZip has Python write an archive into the scratch root, or a test copies a real
 * sample there. Run then executes the command with work() as the current directory, one level
 * below the archive. That layout lets the tests see a member that escapes: it would turn up beside
 * the archive or in ABS, not in work(). Some tests patch the archive bytes or plant a file in
 * work() before the run.
 */
#include <gtest/gtest.h>

#include "archiver_fixture.h"
#include "platform/archivers/archivers.h"

namespace quillar {
namespace {

// A ZIP archive written by Python's zipfile, which keeps any member name as given.
struct Member {
  std::string name;
  std::string data;
  unsigned unix_mode = 0;  ///< 0: plain attributes
};

// Spells each byte as a number, so quotes, backslashes and line breaks need no escaping: "A\n"
// becomes bytes([65,10,]). The unsigned loop variable keeps bytes above 127 from turning negative,
// which Python would reject. Empty text gives bytes([]), which is still valid.
std::string PythonLiteral(const std::string& text) {
  std::string literal = "bytes([";
  for (unsigned char c : text) literal += std::to_string(c) + ",";
  return literal + "])";
}

void MakeZip(const std::filesystem::path& directory, const std::string& archive,
             const std::vector<Member>& members) {
  std::string script = "import zipfile\nz = zipfile.ZipFile('" + archive + "', 'w')\n";
  for (const Member& member : members) {
    // Latin-1 has a character for every byte value, so no name can fail to decode.
    script += "i = zipfile.ZipInfo(" + PythonLiteral(member.name) + ".decode('latin-1'))\n";
    // System 3 is Unix, whose file mode sits in the upper 16 bits of the external attributes. Mode
    // 0120777 thus marks a symbolic link, with the member's data as its target.
    if (member.unix_mode != 0) {
      script +=
          "i.create_system = 3\ni.external_attr = " + std::to_string(member.unix_mode) + " << 16\n";
    }
    // Large members are made by repetition in Python, not spelled out here.
    if (member.data.size() > 4096) {
      // Only the length is passed on: above 4096 bytes the content becomes all 'x', so large test
      // members must consist of that letter.
      script += "z.writestr(i, b'x' * " + std::to_string(member.data.size()) +
                ", zipfile.ZIP_DEFLATED)\n";
    } else {
      script += "z.writestr(i, " + PythonLiteral(member.data) + ", zipfile.ZIP_DEFLATED)\n";
    }
  }
  // Closing writes the central directory and the end record, without which the file would not be a
  // complete ZIP.
  Python(directory, script + "z.close()\n");
}

class ZipExtraction : public ArchiverFixture {};

TEST_F(ZipExtraction, WritesOnlyTopLevelRegularMembersWithNamesThatStayHere) {
  const std::string abs_target = (scratch_ / "ABS" / "FILE_ID.DIZ").string();
  struct Case {
    const char* what;
    std::vector<Member> members;
    std::optional<std::string> expected;  ///< FILE_ID.DIZ afterwards; nothing: absent
  };
  // Both members of "stored twice" have the same DOS name, and the second must not replace the
  // first. "too large" holds 8 << 20 = 8388608 bytes, above the limit in force when the
  // environment sets none.
  const Case cases[] = {
      {"top level", {{"FILE_ID.DIZ", "top"}}, "top"},
      {"lower case", {{"file_id.diz", "lower"}}, "lower"},
      {"in a folder", {{"SUB/FILE_ID.DIZ", "sub"}}, std::nullopt},
      {"folder and top level", {{"SUB/FILE_ID.DIZ", "sub"}, {"FILE_ID.DIZ", "top"}}, "top"},
      {"stored twice", {{"FILE_ID.DIZ", "first"}, {"file_id.diz", "second"}}, "first"},
      {"parent", {{"../FILE_ID.DIZ", "up"}}, std::nullopt},
      {"absolute", {{abs_target, "abs"}}, std::nullopt},
      {"backslash parent", {{"..\\FILE_ID.DIZ", "up"}}, std::nullopt},
      {"drive and root", {{"C:\\FILE_ID.DIZ", "drive"}}, std::nullopt},
      {"drive relative", {{"C:FILE_ID.DIZ", "drive"}}, std::nullopt},
      {"symbolic link", {{"FILE_ID.DIZ", "/etc/passwd", 0120777}}, std::nullopt},
      {"too large", {{"FILE_ID.DIZ", std::string(8 << 20, 'x')}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Emptied for each case, or a file from an earlier one could pass for this one's result. ABS
    // survives between cases; creating a directory that already exists is no error.
    std::filesystem::remove_all(work());
    std::filesystem::create_directory(work());
    std::filesystem::create_directory(scratch_ / "ABS");
    MakeZip(scratch_.path(), "T.ZIP", c.members);
    std::optional<int> status = Run(&RunPkunzip, {"C:\\T.ZIP", "FILE_ID.DIZ"});
    ASSERT_TRUE(status) << c.what;
    std::optional<std::string> got = scratch_.Read("work/FILE_ID.DIZ");
    EXPECT_EQ(got, c.expected) << c.what << "\n" << out_.text();
    // A refused member must not appear under some other name either, so work() may hold this one
    // name or nothing.
    std::set<std::string> allowed = {"FILE_ID.DIZ"};
    for (const std::string& name : NamesIn(work())) EXPECT_TRUE(allowed.count(name)) << name;
    // "../FILE_ID.DIZ" would land here, next to T.ZIP, and the absolute name in ABS.
    EXPECT_EQ(NamesIn(scratch_.path()), (std::set<std::string>{"ABS", "T.ZIP", "work"})) << c.what;
    EXPECT_TRUE(NamesIn(scratch_ / "ABS").empty()) << c.what;
    // The status is checked only where a file is due; cases with nothing to extract leave it open.
    if (c.expected) {
      EXPECT_EQ(*status, 0) << c.what;
    }
  }
}

TEST_F(ZipExtraction, ATooLargeMemberIsReportedAndFails) {
  MakeZip(scratch_.path(), "T.ZIP", {{"FILE_ID.DIZ", std::string(8 << 20, 'x')}});
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\T.ZIP", "FILE_ID.DIZ"}), 1);
  EXPECT_NE(out_.text().find("larger than"), std::string::npos) << out_.text();
  EXPECT_FALSE(scratch_.Exists("work/FILE_ID.DIZ"));
}

TEST_F(ZipExtraction, TheLimitComesFromTheEnvironment) {
  MakeZip(scratch_.path(), "T.ZIP", {{"FILE_ID.DIZ", std::string(300, 'x')}});
  ::setenv("QUILLAR_DIZ_LIMIT", "200", 1);
  // The result is kept and the variable cleared before anything is checked, so the small limit
  // cannot reach later runs in this process.
  std::optional<int> limited = Run(&RunPkunzip, {"C:\\T.ZIP", "FILE_ID.DIZ"});
  ::unsetenv("QUILLAR_DIZ_LIMIT");
  EXPECT_EQ(limited, 1);
  EXPECT_FALSE(scratch_.Exists("work/FILE_ID.DIZ"));
  // The same 300 bytes now pass, which shows that the limit is read for each run and not kept from
  // the first.
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\T.ZIP", "FILE_ID.DIZ"}), 0);
  EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), std::string(300, 'x'));
}

TEST_F(ZipExtraction, AnExistingFileIsReplacedOnlyWhenTheAnswerIsYes) {
  MakeZip(scratch_.path(), "T.ZIP", {{"FILE_ID.DIZ", "new"}});
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> answers;
    std::string expected;
  };
  // Only "Y" and "y" replace the file. Any other answer, or the end of the input, keeps it.
  const Case cases[] = {
      {{"C:\\T.ZIP", "FILE_ID.DIZ"}, {"Y"}, "new"},
      {{"C:\\T.ZIP", "FILE_ID.DIZ"}, {"y"}, "new"},
      {{"C:\\T.ZIP", "FILE_ID.DIZ"}, {"N"}, "old"},
      {{"C:\\T.ZIP", "FILE_ID.DIZ"}, {"whatever"}, "old"},
      {{"C:\\T.ZIP", "FILE_ID.DIZ"}, {}, "old"},
      {{"-o", "C:\\T.ZIP", "FILE_ID.DIZ"}, {}, "new"},
  };
  for (const Case& c : cases) {
    // Put back for each case, since the one before may have left "new". Keeping the old file is a
    // normal end, so the status below is 0 for both outcomes.
    scratch_.Write("work/FILE_ID.DIZ", "old");
    EXPECT_EQ(Run(&RunPkunzip, c.args, c.answers), 0);
    EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), c.expected)
        << (c.answers.empty() ? "(no input)" : c.answers[0]);
    if (c.args[0] != "-o") {
      EXPECT_NE(out_.text().find("Overwrite FILE_ID.DIZ"), std::string::npos);
    }
    EXPECT_EQ(NamesIn(work()), std::set<std::string>{"FILE_ID.DIZ"});
  }
}

TEST_F(ZipExtraction, AnExistingLowerCaseTwinIsTheFileAskedAbout) {
  MakeZip(scratch_.path(), "T.ZIP", {{"FILE_ID.DIZ", "new"}});
  scratch_.Write("work/file_id.diz", "old");
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\T.ZIP", "FILE_ID.DIZ"}, {"Y"}), 0);
  // The host tells upper from lower case, so writing to the name as stored in the archive would
  // leave two files that are one to DOS.
  EXPECT_EQ(NamesIn(work()), std::set<std::string>{"file_id.diz"});
  EXPECT_EQ(scratch_.Read("work/file_id.diz"), "new");
}

TEST_F(ZipExtraction, ATargetThatIsNotAFileIsNeverReplaced) {
  MakeZip(scratch_.path(), "T.ZIP", {{"FILE_ID.DIZ", "new"}});
  scratch_.Write("elsewhere.txt", "keep");
  std::filesystem::create_symlink(scratch_ / "elsewhere.txt", work() / "FILE_ID.DIZ");
  // With -o no question is asked, so the refusal cannot come from a missing answer.
  Run(&RunPkunzip, {"-o", "C:\\T.ZIP", "FILE_ID.DIZ"});
  // Both checks are needed: replacing the link would fail this one, and writing through it would
  // fail the next.
  EXPECT_TRUE(std::filesystem::is_symlink(work() / "FILE_ID.DIZ"));
  EXPECT_EQ(scratch_.Read("elsewhere.txt"), "keep");
}

TEST_F(ZipExtraction, ReduceAndShrinkMembersAreExtracted) {
  QUILLAR_NEED_REALCASES();
  std::filesystem::copy_file(RealCase("zip-legacy/sc-Zip.reduce4.zip"), scratch_ / "R.ZIP");
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\R.ZIP", "*.*"}), 0) << out_.text();
  EXPECT_EQ(NamesIn(work()), (std::set<std::string>{"TECT.TXT", "TEST.EXE", "TEST.JPG"}));
  EXPECT_EQ(std::filesystem::file_size(work() / "TECT.TXT"), 15498u);  // Shrink, by unzip
  EXPECT_EQ(std::filesystem::file_size(work() / "TEST.EXE"), 45056u);  // Reduce, in process
  EXPECT_EQ(std::filesystem::file_size(work() / "TEST.JPG"), 40372u);
}

TEST_F(ZipExtraction, AMemberNameLikeAnOptionReachesUnzipAsAName) {
  QUILLAR_NEED_REALCASES();
  // The Shrink member TEST1.XML renamed to "-d_ST.XML" in both headers: unzip must not take
  // it for "-d" (and print every member).
  std::string bytes = ReadBytes(RealCase("zip-legacy/cc-SHRUNK.ZIP"));
  for (std::size_t at = bytes.find("TEST1.XML"); at != std::string::npos;
       at = bytes.find("TEST1.XML", at)) {
    // Old and new name are both nine bytes long, so the lengths and offsets in the headers stay
    // true. The search can resume at the same place because the new text no longer matches.
    bytes.replace(at, 9, "-d_ST.XML");
  }
  WriteBytes(scratch_ / "S.ZIP", bytes);
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\S.ZIP", "*.XML"}), 0) << out_.text();
  EXPECT_EQ(std::filesystem::file_size(work() / "TEST2.XML"), 81u);
  // The file gets the upper-case DOS name, while unzip has to be asked for the member as it is
  // spelled in the archive.
  EXPECT_EQ(std::filesystem::file_size(work() / "-D_ST.XML"), 76u);
}

TEST_F(ZipExtraction, UnreadableMembersAreNotExtracted) {
  QUILLAR_NEED_REALCASES();
  std::filesystem::copy_file(RealCase("zip-legacy/sc-zipcrypto.zip"), scratch_ / "C.ZIP");
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\C.ZIP", "FOX.TXT"}), 1);
  EXPECT_NE(out_.text().find("encrypted"), std::string::npos);
  EXPECT_TRUE(NamesIn(work()).empty());
}

TEST_F(ZipExtraction, AnArchiveWithJunkInFrontIsExtractedByUnzipUnderTheSameRules) {
  MakeZip(scratch_.path(), "T.ZIP",
          {{"FILE_ID.DIZ", "front"}, {"README.TXT", "link", 0120777}, {"SUB/FILE_ID.DIZ", "x"}});
  // The old bytes are read before the call opens the file for writing. Afterwards each member lies
  // 64 bytes beyond its recorded offset: the first header is at 64, not 0.
  WriteBytes(scratch_ / "T.ZIP", std::string(64, 'J') + ReadBytes(scratch_ / "T.ZIP"));
  // Skipping the link and the member in a folder does not spoil the status, as long as the rest is
  // extracted.
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\T.ZIP", "*.*"}), 0) << out_.text();
  EXPECT_EQ(NamesIn(work()), std::set<std::string>{"FILE_ID.DIZ"});
  EXPECT_EQ(scratch_.Read("work/FILE_ID.DIZ"), "front");
  EXPECT_NE(out_.text().find("README.TXT: not a regular file"), std::string::npos) << out_.text();
}

TEST_F(ZipExtraction, ADirectoryThatCannotBeWrittenIsAMessageNotAFailure) {
  // The current directory vanished before the command: the work file cannot be made.
  MakeZip(scratch_.path(), "T.ZIP", {{"FILE_ID.DIZ", "new"}});
  // T.ZIP lies in the scratch root, so it outlives the removal and only the target is missing.
  std::filesystem::remove_all(work());
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\T.ZIP", "FILE_ID.DIZ"}), 1);
  EXPECT_NE(err_.text().find("PKUNZIP: cannot"), std::string::npos) << err_.text();
}

TEST_F(ZipExtraction, NoMatchingMemberWritesNothing) {
  MakeZip(scratch_.path(), "T.ZIP", {{"README.TXT", "text"}});
  // 11 is also unzip's own status for no matching files. It differs from the 1 given when a member
  // matches but cannot be extracted.
  EXPECT_EQ(Run(&RunPkunzip, {"C:\\T.ZIP", "FILE_ID.DIZ"}), 11);
  EXPECT_TRUE(NamesIn(work()).empty());
}

}  // namespace
}  // namespace quillar
