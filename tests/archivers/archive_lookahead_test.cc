#include "platform/archivers/archive_lookahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archivers/archiver_fixture.h"
#include "platform/archivers/archive_caches.h"
#include "platform/archivers/arj_adapter.h"
#include "platform/archivers/arj_lookahead.h"
#include "platform/archivers/zip_integrity.h"
#include "platform/archivers/zip_lookahead.h"

namespace quillar {
namespace {

std::string Describe(const TestReport& report) {
  std::string text = std::to_string(static_cast<int>(report.verdict)) + " " + report.reason;
  for (const std::string& warning : report.warnings) text += " | " + warning;
  return text;
}

// As many workers as a run would allow on a machine with room to spare.
constexpr unsigned kWorkers = 8;

// A kind of archive as the test makes and tests it.
struct Kind {
  const char* extension;
  const char* make;  // the shell command that makes "../good" of FILE_ID.DIZ and DATA.TXT
  const LookaheadKind& lookahead;
  std::function<TestReport(const std::filesystem::path&, const ArchiverTools&)> test;
};

// Archives of every verdict in one directory, tested in name order as a run would: the
// verdicts made ahead are the ones a test when asked gives, and a file changed after it was
// read ahead is tested as it is now.
TEST(ArchiveLookahead, VerdictsMadeAheadAreTheVerdictsOfTheFilesAsTheyAre) {
  const Kind kinds[] = {
      {"ZIP", "zip -q ../good FILE_ID.DIZ DATA.TXT", kZipAhead,
       [](const std::filesystem::path& archive, const ArchiverTools& tools) {
         return TestZip(archive, tools);
       }},
      {"ARJ", "arj a -y ../good.arj FILE_ID.DIZ DATA.TXT >/dev/null", kArjAhead,
       [](const std::filesystem::path& archive, const ArchiverTools& tools) {
         return TestArj(archive, tools);
       }},
  };
  // The caches of a run that takes its shortcuts, the look-ahead among them.
  ArchiveCaches caches;
  const ArchiverTools tools = FindArchiverTools(ArchiverFixture::SettingsForTests(), &caches);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.extension);
    testing::Scratch scratch;
    scratch.Write("src/FILE_ID.DIZ", "A description\r\n");
    scratch.Write("src/DATA.TXT", std::string(5000, 'x'));
    testing::Sh("cd '" + (scratch / "src").string() + "' && " + kind.make);
    const std::string good =
        *scratch.Read(std::string("good.") + (kind.extension[0] == 'Z' ? "zip" : "arj"));
    std::string damaged = good;
    const std::size_t stored = damaged.find("A description");  // stored: too short to pack
    ASSERT_NE(stored, std::string::npos);
    damaged[stored] ^= 0x20;
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
      const std::string name = "A" + std::to_string(10 + i) + "." + kind.extension;
      names.push_back(name);
      switch (i % 4) {
        case 0:
          scratch.Write(name, good);
          break;
        case 1:
          scratch.Write(name, damaged);
          break;
        case 2:
          scratch.Write(name, good.substr(0, good.size() / 2));
          break;
        default:
          scratch.Write(name, "");
          break;
      }
    }
    std::vector<std::string> expected;
    for (const std::string& name : names)
      expected.push_back(Describe(kind.test(scratch / name, tools)));
    ASSERT_NE(expected[0], expected[1]);

    // Only files whose times would show a later change are read ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DosFileSystem fs({{'C', scratch.path()}});
    ArchiveLookahead& lookahead = ArchiveLookahead::Instance();
    lookahead.Allow(kWorkers);
    const std::size_t taken_before = lookahead.taken();
    lookahead.Ahead(fs, scratch / names[0], kind.lookahead, tools);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Changed after it was read ahead: now sound.
    scratch.Write(names[5], good);
    expected[5] = expected[0];
    for (const std::string& name : names) {
      lookahead.Ahead(fs, scratch / name, kind.lookahead, tools);
      EXPECT_EQ(Describe(kind.test(scratch / name, tools)), expected[&name - &names[0]]) << name;
    }
    EXPECT_GT(lookahead.taken(), taken_before);
  }
}

// A kind whose every verdict takes a while, so that a test asked for meets a worker at it.
std::atomic<int> slow_makes{0};
std::optional<MadeAhead> MakeSlowly(const std::filesystem::path& archive, const ArchiverTools&) {
  ++slow_makes;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  MadeAhead made;
  if (::stat(archive.c_str(), &made.read_from) != 0) return std::nullopt;
  made.report.reason = "made ahead";
  return made;
}
const LookaheadKind kSlowKind = {"*.TST", MakeSlowly};

TEST(ArchiveLookahead, ATestAskedForWhileAWorkerIsAtItWaitsForThatWorker) {
  testing::Scratch scratch;
  for (const char* name : {"A1.TST", "A2.TST", "A3.TST"}) scratch.Write(name, name);
  DosFileSystem fs({{'C', scratch.path()}});
  ArchiveLookahead& lookahead = ArchiveLookahead::Instance();
  lookahead.Allow(kWorkers);
  const ArchiverTools tools;
  lookahead.Ahead(fs, scratch / "A1.TST", kSlowKind, tools);
  // The workers are at A2 and A3 now; A2 is asked for long before they are done.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  lookahead.Ahead(fs, scratch / "A2.TST", kSlowKind, tools);
  struct stat status {};
  ASSERT_EQ(::stat((scratch / "A2.TST").c_str(), &status), 0);
  const std::optional<TestReport> report = lookahead.Take(scratch / "A2.TST", kSlowKind, status);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->reason, "made ahead");
  // Made once each, by the workers: A1 was asked for first and is made when asked.
  EXPECT_EQ(slow_makes, 2);
}

}  // namespace
}  // namespace quillar
