// ARC, PAK, ZOO and RAR through lsar and unar (nomarch for ARC): verdicts against nomarch and
// 7z on small archives and damaged copies, the programs' ERRORLEVELs, and the real archives
// of every format with the verdicts their sources give.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "archiver_fixture.h"
#include "platform/archivers/archivers.h"
#include "platform/archivers/other/host_archive_reader.h"
#include "platform/archivers/other/lha_adapter.h"
#include "support/old_archives.h"

namespace quillar {
namespace {

using testing::StoredArc;

// Runs a command through the shell and gives its exit status, or -1 if the shell itself did not
// end normally. Input comes from /dev/null so that a program which asks a question gets end of
// file and does not wait.
int Status(const std::string& command) {
  const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wraps a path in single quotes for the shell, which keeps blanks and dollar signs literal. The
// path must hold no single quote of its own.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Untested counts as a pass because a reader without an opinion has not called a good archive
// damaged.
bool Passes(Verdict verdict) { return verdict == Verdict::kSound || verdict == Verdict::kUntested; }

// Adds a way to run a command as on a machine where only some of the host programs are installed.
class HostReaderTest : public ArchiverFixture {
 protected:
  // Runs a command with PATH naming only a directory that holds links to `programs`.
  std::optional<int> RunWithOnly(std::vector<std::string> programs,
                                 std::optional<int> (*handler)(CommandContext&,
                                                               const std::vector<std::string>&),
                                 std::vector<std::string> args) {
    const std::filesystem::path bin = scratch_ / "onlybin";
    std::filesystem::remove_all(bin);
    std::filesystem::create_directory(bin);
    for (const std::string& program : programs) {
      // command -v resolves through the normal PATH, so the links have to be made before PATH is
      // narrowed to this directory.
      testing::Sh("ln -s \"$(command -v " + program + ")\" " + Quoted(bin / program));
    }
    const char* path = std::getenv("PATH");
    // The value is copied because the pointer from getenv may no longer hold after setenv.
    const std::string saved = path ? path : "";
    ::setenv("PATH", bin.c_str(), 1);
    std::optional<int> status = Run(handler, std::move(args));
    ::setenv("PATH", saved.c_str(), 1);
    return status;
  }
};

// Takes nomarch's exit status as the truth for each copy and wants the same judgement from the
// host reader and from the ARC command, with and without the other tools.
TEST_F(HostReaderTest, ArcVerdictsAndBytesAgreeWithNomarch) {
  const std::string diz = "An ARC description\r\n";
  const std::string arc = StoredArc({{"FILE_ID.DIZ", diz}, {"DATA.TXT", std::string(3000, 'd')}});
  // An ARC member starts with a marker byte and a method byte, and the name follows, so two bytes
  // before the name is the start of the second header. The last case overwrites that marker.
  const std::size_t second = arc.find("DATA.TXT") - 2;
  // The second member's 3000 bytes are stored unpacked at the end of the archive, so both the cut
  // of 1000 bytes and the byte 100 from the end fall within them.
  struct Case {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"intact", arc},
      {"cut in the second member", arc.substr(0, arc.size() - 1000)},
      {"flipped byte in the data",
       [&] {
         std::string b = arc;
         b[arc.size() - 100] ^= 0x21;
         return b;
       }()},
      {"broken second header",
       [&] {
         std::string b = arc;
         b[second] = 'Z';
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path copy = scratch_ / "COPY.ARC";
    WriteBytes(copy, c.bytes);
    const bool damaged = Status("nomarch -t " + Quoted(copy)) != 0;
    EXPECT_EQ(TestWithHostReader(HostFormat::kArc, copy, Tools()).verdict,
              damaged ? Verdict::kDamaged : Verdict::kSound);
    // nomarch alone, as when unar is not installed, gives the same verdict.
    EXPECT_EQ(RunWithOnly({"nomarch"}, &RunArc, {"t", "C:\\" + copy.filename().string()}),
              damaged ? 1 : 0)
        << out_.text();
    // Extraction is checked only for copies that nomarch accepts.
    if (damaged) continue;
    EXPECT_EQ(Run(&RunArc, {"e", "C:\\" + copy.filename().string(), "FILE_ID.DIZ"}), 0)
        << out_.text();
    EXPECT_EQ(ReadBytes(work() / "FILE_ID.DIZ"), diz);
  }
}

TEST_F(HostReaderTest, ErrorLevelsOfEachProgram) {
  WriteBytes(scratch_ / "GOOD.ARC", StoredArc({{"FILE_ID.DIZ", "desc\r\n"}}));
  // An ARC archive under a RAR name: the message must come from the content, not from the
  // extension.
  WriteBytes(scratch_ / "ARC.RAR", StoredArc({{"FILE_ID.DIZ", "desc\r\n"}}));
  WriteBytes(scratch_ / "TEXT.ZOO", "No archive\r\n");
  WriteBytes(scratch_ / "TEXT.RAR", "No archive\r\n");
  using Handler = std::optional<int> (*)(CommandContext&, const std::vector<std::string>&);
  // Each row is one command, the ERRORLEVEL it must give and a piece of its message. The levels
  // differ by program: a missing archive is 1 for ARC, 2 for LHA and 6 for UNRAR. The first row
  // leaves out the extension, which the command has to supply.
  struct Case {
    Handler handler;
    std::vector<std::string> args;
    int level;
    const char* says;
  } const cases[] = {
      {&RunArc, {"t", "C:\\GOOD"}, 0, "No errors"},
      {&RunPak, {"t", "C:\\GOOD.ARC"}, 0, "No errors"},
      {&RunArc, {"t", "C:\\NONE.ARC"}, 1, "not found"},
      {&RunArc, {"q", "C:\\GOOD.ARC"}, 1, "unknown command q"},
      {&RunZoo, {"-test", "C:\\TEXT.ZOO"}, 1, "Damaged"},
      {&RunZoo, {"-fast", "C:\\TEXT.ZOO"}, 1, "unknown option -fast"},
      {&RunUnrar, {"t", "C:\\TEXT.RAR"}, 3, "Damaged"},
      {&RunUnrar, {"t", "C:\\ARC.RAR"}, 3, "not a RAR archive but ARC"},
      {&RunUnrar, {"t", "C:\\NONE.RAR"}, 6, "not found"},
      {&RunUnrar, {"t"}, 7, "Usage"},
      {&RunLha, {"t", "C:\\NONE.LZH"}, 2, "not found"},
      {&RunLha, {"t", "C:\\GOOD.ARC"}, 1, "not an LZH archive"},
  };
  for (const Case& c : cases) {
    // One row has a single argument, so the second is added to the trace only if it exists.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(Run(c.handler, c.args), c.level);
    EXPECT_NE(out_.text().find(c.says), std::string::npos) << out_.text();
  }
  // Testing, failing and printing usage must all leave the work directory empty.
  EXPECT_TRUE(NamesIn(work()).empty());
}

TEST_F(HostReaderTest, AMissingReaderLeavesTheErrorLevelAloneAndNothingDamaged) {
  WriteBytes(scratch_ / "GOOD.ARC", StoredArc({{"FILE_ID.DIZ", "desc\r\n"}}));
  WriteBytes(scratch_ / "GOOD.LZH", testing::StoredLzh({{"FILE_ID.DIZ", "desc\r\n"}}));
  for (auto handler : {&RunArc, &RunUnrar, &RunZoo}) {
    // nullopt stands for an ERRORLEVEL left as it was, so a batch file does not mistake a missing
    // tool for a damaged archive. The same ARC file serves all three programs, since the missing
    // reader is reported whatever the content.
    EXPECT_EQ(RunWithOnly({}, handler, {"t", "C:\\GOOD.ARC"}), std::nullopt);
    EXPECT_NE(err_.text().find("Bad command or file name"), std::string::npos);
    EXPECT_NE(err_.text().find("Debian package unar"), std::string::npos) << err_.text();
  }
  // LZH archives need no host program.
  EXPECT_EQ(RunWithOnly({}, &RunLha, {"t", "C:\\GOOD.LZH"}), 0);
}

// A reader that crashes has no opinion: a stand-in lsar that dies of a signal.
TEST_F(HostReaderTest, AReaderThatCrashesLeavesTheArchiveUntested) {
  WriteBytes(scratch_ / "GOOD.ARC", StoredArc({{"FILE_ID.DIZ", "desc\r\n"}}));
  const std::filesystem::path bin = scratch_ / "crashbin";
  std::filesystem::create_directory(bin);
  WriteBytes(bin / "lsar", "#!/bin/sh\nkill -SEGV $$\n");
  std::filesystem::permissions(bin / "lsar", std::filesystem::perms::owner_all);
  Settings settings = SettingsForTests();
  settings.search_path = bin.string();
  const TestReport report =
      TestWithHostReader(HostFormat::kRar, scratch_ / "GOOD.ARC", FindArchiverTools(settings));
  EXPECT_EQ(report.verdict, Verdict::kUntested);
  // Fatal, because the next line reads the first warning.
  ASSERT_FALSE(report.warnings.empty());
  EXPECT_NE(report.warnings[0].find("signal"), std::string::npos);
}

// A pipe under an archive's name is refused at once, by every program, never waited on.
TEST_F(HostReaderTest, APipeNamedAsAnArchiveIsRefusedAtOnce) {
  using Handler = std::optional<int> (*)(CommandContext&, const std::vector<std::string>&);
  const std::pair<Handler, const char*> programs[] = {
      {&RunLha, "P.LZH"}, {&RunArc, "P.ARC"}, {&RunZoo, "P.ZOO"}, {&RunUnrar, "P.RAR"}};
  for (const auto& [handler, name] : programs) {
    SCOPED_TRACE(name);
    // Opening a pipe for reading blocks until something opens it for writing, and nothing here
    // does. A program that tried would hang the test, so finishing at all is part of the check.
    testing::Sh("mkfifo " + Quoted(scratch_ / name));
    // An empty status also counts as different from 0; only a reported success fails here.
    EXPECT_NE(Run(handler, {"t", std::string("C:\\") + name}), 0);
    EXPECT_NE(Run(handler, {"e", std::string("C:\\") + name}), 0);
    EXPECT_TRUE(NamesIn(work()).empty());
  }
}

TEST_F(HostReaderTest, ExtractionRefusesWhatLeavesTheDirectoryAndWhatIsTooLarge) {
  // The first name holds one backslash once C++ has read it, and so points to the parent
  // directory. The second member has 1048577 bytes, one more than 1 << 20.
  WriteBytes(scratch_ / "H.ARC", StoredArc({{"..\\FILE_ID.DIZ", "up\r\n"},
                                            {"BIG.TXT", std::string((1 << 20) + 1, 'b')}}));
  EXPECT_EQ(Run(&RunArc, {"e", "C:\\H.ARC"}), 1);
  EXPECT_NE(out_.text().find("BIG.TXT is larger than"), std::string::npos) << out_.text();
  EXPECT_TRUE(NamesIn(work()).empty());
  // The member that points upwards would have landed beside the archive as a third name.
  EXPECT_EQ(NamesIn(scratch_.path()), (std::set<std::string>{"H.ARC", "work"}));
}

// One row of the source table: a path below the real cases and the verdict word given for it.
struct Expected {
  std::string file;
  std::string verdict;
};

// Reads the first two tab-separated fields of the lines that begin with "formats/" and skips the
// rest. If the table cannot be opened the result is empty, which the count at the end of the test
// below turns into a failure.
std::vector<Expected> FormatRows() {
  std::ifstream in(RealCase("SOURCES.tsv"));
  std::vector<Expected> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("formats/")) continue;
    std::istringstream fields(line);
    Expected row;
    std::getline(fields, row.file, '\t');
    std::getline(fields, row.verdict, '\t');
    rows.push_back(row);
  }
  return rows;
}

// Gives the extension with its dot and in small letters, so "A.LZH" becomes ".lzh"; a name without
// one gives an empty string.
std::string LowerExtension(const std::string& file) {
  std::string extension = std::filesystem::path(file).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

TEST(OtherFormatVerdicts, EveryRealArchiveGetsItsExpectedVerdict) {
  QUILLAR_NEED_REALCASES();
  const ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests());
  int checked = 0;
  for (const Expected& row : FormatRows()) {
    // The extension picks the reader: the three LZH kinds go to TestLha, and PAK shares the ARC
    // path.
    const std::string extension = LowerExtension(row.file);
    TestReport report;
    if (extension == ".lzh" || extension == ".lha" || extension == ".lzs") {
      report = TestLha(RealCase(row.file), tools);
    } else if (extension == ".arc" || extension == ".pak") {
      report = TestWithHostReader(HostFormat::kArc, RealCase(row.file), tools);
    } else if (extension == ".zoo") {
      report = TestWithHostReader(HostFormat::kZoo, RealCase(row.file), tools);
    } else if (extension == ".rar") {
      report = TestWithHostReader(HostFormat::kRar, RealCase(row.file), tools);
    } else {
      continue;  // the further volumes of a set are tested with its first
    }
    ++checked;
    SCOPED_TRACE(row.file + ": " + report.reason);
    // With a tool missing no verdict means anything, so the test stops at the first such row.
    ASSERT_NE(report.verdict, Verdict::kToolMissing);
    // A good archive may also come out untested, while a bad one must be called damaged. For any
    // other word in the table it is enough that the tool was there.
    if (row.verdict == "good") {
      EXPECT_TRUE(Passes(report.verdict));
    } else if (row.verdict == "bad") {
      EXPECT_EQ(report.verdict, Verdict::kDamaged);
    }
  }
  // Guards against an empty table or one with no known extension, which would pass without testing
  // a single archive.
  EXPECT_GT(checked, 0);
}

// 7z as Debian builds it has no RAR decoder and none reads ZOO, so the copies are judged by
// what was done to them: cut short or one byte changed, each is damaged.
TEST(OtherFormatVerdicts, DamagedCopiesOfRealArchivesAreDamaged) {
  QUILLAR_NEED_REALCASES();
  const ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests());
  testing::Scratch scratch;
  const std::pair<HostFormat, const char*> files[] = {
      {HostFormat::kRar, "sc-Rar15.rar"},     {HostFormat::kRar, "sc-Rar2.rar"},
      {HostFormat::kRar, "sc-Rar.rar"},       {HostFormat::kRar, "sc-Rar5-normal.rar"},
      {HostFormat::kRar, "sc-Rar-solid.rar"}, {HostFormat::kZoo, "ua-store.zoo"},
      {HostFormat::kZoo, "ua-default.zoo"},   {HostFormat::kZoo, "ua-high_per.zoo"},
      {HostFormat::kArc, "ua-crunch.arc"},    {HostFormat::kArc, "ua-squashed.arc"},
  };
  for (const auto& [format, file] : files) {
    const std::string bytes = ReadBytes(RealCase(std::string("formats/") + file));
    std::string flipped = bytes;
    // Two thirds of the way in, which is index 600 for a file of 900 bytes, is meant to fall in
    // packed data and not in the opening headers. XOR with 0x10 flips one bit, so the byte is sure
    // to differ.
    flipped[bytes.size() * 2 / 3] ^= 0x10;
    struct Copy {
      const char* name;
      std::string bytes;
      Verdict verdict;
    } const copies[] = {
        {"intact", bytes, Verdict::kSound},
        {"cut in half", bytes.substr(0, bytes.size() / 2), Verdict::kDamaged},
        {"a flipped byte", flipped, Verdict::kDamaged},
    };
    for (const Copy& copy : copies) {
      SCOPED_TRACE(std::string(file) + ", " + copy.name);
      // Keeps the archive's own extension, as in COPY.rar, and is overwritten by each copy in
      // turn.
      const std::filesystem::path path =
          scratch / ("COPY" + std::filesystem::path(file).extension().string());
      WriteBytes(path, copy.bytes);
      const TestReport report = TestWithHostReader(format, path, tools);
      EXPECT_EQ(report.verdict, copy.verdict) << report.reason;
    }
  }
}

}  // namespace
}  // namespace quillar
