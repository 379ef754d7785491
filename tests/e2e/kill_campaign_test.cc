// Runs killed outright at random instants, several times over (and, standing in for a power
// cut, with the program's files put back as their last flush left them), then one run to its
// end: the collection ends as one run that was never killed leaves it. FILE.LST and FILE.IDX are
// the same bytes (no record repeated or lost, every name with its record), every archive is where
// that run put it or kept beside it, and no work file is left.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "e2e/index_fixture.h"

namespace quillar::testing {
namespace {

namespace fs = std::filesystem;

// More than two groups of records, with archives that fail, lack a description, or are
// duplicates of names FILE.IDX already holds.
constexpr int kSound = 1010;

struct CampaignCase {
  const char* what;
  bool copy_mode;
  // After each kill the program's files are put back as their last flush left them, as a
  // power cut would: what was written since never reached the disk.
  bool power_cut;
};

// The files whose unflushed writes a power cut takes back.
constexpr const char* kFlushed[] = {"FILE.LST", "FILE.IDX", ".quillar/listed-archives",
                                    ".quillar/pending-records"};

class KillCampaignTest : public IndexRunTest, public ::testing::WithParamInterface<CampaignCase> {
 protected:
  void MakeWorld() {
    config.TESTARC = "Y";
    config.NODESC = "Y";
    config.COPYMODE = GetParam().copy_mode ? "Y" : "N";
    Zip("TEMPLATE.ZIP");
    Sh("cd '" + (scratch / "ZIPS").string() + "' && for i in $(seq 1000 " +
       std::to_string(999 + kSound) + "); do cp TEMPLATE.ZIP K$i.ZIP; done && rm TEMPLATE.ZIP");
    for (int i = 0; i < 5; ++i) {
      BrokenZip("BROKEN" + std::to_string(i) + ".ZIP");
      Zip("NODIZ" + std::to_string(i) + ".ZIP", "");
      Zip("DUP" + std::to_string(i) + ".ZIP");
    }
    scratch.Write("FILE.IDX",
                  "12345678.123\r\nDUP0.ZIP\r\nDUP1.ZIP\r\nDUP2.ZIP\r\nDUP3.ZIP\r\n"
                  "DUP4.ZIP\r\n");
    scratch.Write("QUIL.CFG", config.Text());
  }

  RunResult RunIn(const fs::path& cwd, std::optional<std::chrono::microseconds> kill_after) {
    RunOptions options;
    options.args = {"ZIPS"};
    options.cwd = cwd;
    const bool cut = kill_after && GetParam().power_cut;
    const fs::path before = scratch / "before", flushed = scratch / "flushed";
    if (cut) {
      for (const fs::path& dir : {before, flushed}) {
        fs::remove_all(dir);
        fs::create_directory(dir);
      }
      for (const char* file : kFlushed) {
        if (fs::exists(cwd / file)) fs::copy_file(cwd / file, before / Flat(file));
      }
      const char* asan = std::getenv("ASAN_OPTIONS");
      options.env = {{"LD_PRELOAD", QUILLAR_SYNC_SNAPSHOT},
                     {"QUILLAR_SNAPSHOT_ROOT", fs::canonical(cwd).string()},
                     {"QUILLAR_SNAPSHOT_DIR", flushed.string()},
                     {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    }
    if (kill_after) {
      options.while_running = [after = *kill_after](int pid) {
        ::usleep(static_cast<useconds_t>(after.count()));
        ::kill(pid, SIGKILL);
      };
    }
    RunResult result = RunProgram(QUILLAR_BINARY, options);
    if (cut) {
      // Each file as its last flush in the run left it, or as it was before the run.
      for (const char* file : kFlushed) {
        const fs::path from =
            fs::exists(flushed / Flat(file)) ? flushed / Flat(file) : before / Flat(file);
        fs::remove(cwd / file);
        if (fs::exists(from)) fs::copy_file(from, cwd / file);
      }
    }
    return result;
  }
  static std::string Flat(std::string file) {
    for (char& c : file) c = c == '/' ? '%' : c;
    return file;
  }

  // Every file below `root` but the program's own folder, by path from it, with its bytes;
  // an archive kept in a hidden folder counts as "ZIPS/.quillar-kept/NAME".
  static std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string relative = fs::relative(it->path(), root).string();
      if (relative == ".quillar") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::string key = relative;
      const std::size_t kept = key.find("/.quillar-kept/");
      if (kept != std::string::npos) {
        key = key.substr(0, kept + 15) + key.substr(key.rfind('/') + 1);
      }
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      EXPECT_TRUE(files.emplace(key, bytes.str()).second) << key << " twice, as " << relative;
    }
    return files;
  }
};

TEST_P(KillCampaignTest, EndsAsARunNeverKilled) {
  MakeWorld();
  // The run never killed, on a copy of the same collection.
  const fs::path reference = scratch / "reference";
  fs::create_directory(reference);
  for (const char* item : {"ZIPS", "BAD", "NODESC", "COPY", "QUIL.CFG", "QUIL.DAT", "FILE.IDX"}) {
    fs::copy(scratch / item, reference / item, fs::copy_options::recursive);
  }
  const auto started = std::chrono::steady_clock::now();
  const RunResult whole = RunIn(reference, std::nullopt);
  const auto taken = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  ASSERT_EQ(whole.status, 0) << whole.err;

  const fs::path world = scratch / "world";
  fs::create_directory(world);
  for (const char* item : {"ZIPS", "BAD", "NODESC", "COPY", "QUIL.CFG", "QUIL.DAT", "FILE.IDX"}) {
    fs::rename(scratch / item, world / item);
  }
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<long> instant(0, taken.count());
  std::string kills;
  for (int kill = 0; kill < 3; ++kill) {
    const std::chrono::microseconds after(instant(random));
    kills += " " + std::to_string(after.count()) + " us";
    RunIn(world, after);
  }
  SCOPED_TRACE("killed after" + kills + " of a " + std::to_string(taken.count()) + " us run");
  const RunResult last = RunIn(world, std::nullopt);
  EXPECT_EQ(last.status, 0) << last.err;

  const std::map<std::string, std::string> expected = Tree(reference);
  const std::map<std::string, std::string> got = Tree(world);
  EXPECT_EQ(got.at("FILE.LST"), expected.at("FILE.LST"));
  EXPECT_EQ(got.at("FILE.IDX"), expected.at("FILE.IDX"));
  for (const auto& [path, bytes] : expected) {
    const auto found = got.find(path);
    const bool there = found != got.end() && found->second == bytes;
    const bool kept_aside = path.rfind("ZIPS/", 0) == 0 &&
                            got.count("ZIPS/.quillar-kept/" + path.substr(5)) &&
                            got.at("ZIPS/.quillar-kept/" + path.substr(5)) == bytes;
    EXPECT_TRUE(there != kept_aside) << path;
  }
  for (const auto& [path, bytes] : got) {
    const bool kept = path.rfind("ZIPS/.quillar-kept/", 0) == 0;
    EXPECT_TRUE(expected.count(kept ? "ZIPS/" + path.substr(19) : path)) << path << " left over";
  }
  EXPECT_FALSE(fs::exists(world / ".quillar/pending-records"));
}

INSTANTIATE_TEST_SUITE_P(Modes, KillCampaignTest,
                         ::testing::Values(CampaignCase{"Move", false, false},
                                           CampaignCase{"Copy", true, false},
                                           CampaignCase{"MovePowerCut", false, true},
                                           CampaignCase{"CopyPowerCut", true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillar::testing
