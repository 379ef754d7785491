#include "platform/archivers/zip_lookahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "archivers/archiver_fixture.h"
#include "platform/archivers/zip_test.h"
#include "platform/speedups.h"

namespace quillar {
namespace {

std::string Describe(const TestReport& report) {
  std::string text = std::to_string(static_cast<int>(report.verdict)) + " " + report.reason;
  for (const std::string& warning : report.warnings) text += " | " + warning;
  return text;
}

// Archives of every verdict in one directory, tested in name order as a run would: the
// verdicts made ahead are the ones a test when asked gives, and a file changed after it was
// read ahead is tested as it is now.
TEST(ZipLookahead, VerdictsMadeAheadAreTheVerdictsOfTheFilesAsTheyAre) {
  testing::Scratch scratch;
  scratch.Write("src/FILE_ID.DIZ", "A description\r\n");
  scratch.Write("src/DATA.TXT", std::string(5000, 'x'));
  testing::Sh("cd '" + (scratch / "src").string() + "' && zip -q ../good.zip FILE_ID.DIZ DATA.TXT");
  const std::string good = *scratch.Read("good.zip");
  std::string damaged = good;
  const std::size_t stored = damaged.find("A description");  // stored: too short to deflate
  ASSERT_NE(stored, std::string::npos);
  damaged[stored] ^= 0x20;
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "A" + std::to_string(10 + i) + ".ZIP";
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
  const ArchiverTools tools = ArchiverToolsFromEnvironment(60);
  std::vector<std::string> expected;
  for (const std::string& name : names)
    expected.push_back(Describe(TestZip(scratch / name, tools)));

  // Only files whose times would show a later change are read ahead.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Speedups saved = CurrentSpeedups();
  Speedups ahead = saved;
  ahead.look_ahead = true;
  SetSpeedups(ahead);
  DosFileSystem fs({{'C', scratch.path()}});
  ZipLookahead& lookahead = ZipLookahead::Instance();
  const std::size_t taken_before = lookahead.taken();
  lookahead.Ahead(fs, scratch / names[0], tools);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Changed after it was read ahead: now sound.
  scratch.Write(names[5], good);
  expected[5] = expected[0];
  for (const std::string& name : names) {
    lookahead.Ahead(fs, scratch / name, tools);
    EXPECT_EQ(Describe(TestZip(scratch / name, tools)), expected[&name - &names[0]]) << name;
  }
  SetSpeedups(saved);
  EXPECT_GT(lookahead.taken(), taken_before);
}

}  // namespace
}  // namespace quillar
