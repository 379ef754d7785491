/*
 * Runs small programs through RunHostProcess and checks the status, output and flags that come
 * back. Most tests take a request from Shell and then adjust the fields they are about. Output
 * arrives through a callback, whose return value says whether to go on, or goes straight to
 * descriptors named in the request. A timeout, a signal, refused output and a failed start all
 * give status 1, so the other result fields are needed to tell them apart. The last two tests
 * cover the search for programs and the timeout setting.
 */
#include "platform/process/host_process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/interfaces/settings.h"
#include "support/quillar_run.h"
#include "support/settings_now.h"

namespace quillar {
namespace {

HostProcessRequest Shell(const std::string& script) {
  HostProcessRequest request;
  request.argv = {"/bin/sh", "-c", script};
  request.working_directory = "/";
  request.timeout_seconds = 10;
  // Read at the time of this call: a variable set before it and unset afterwards still reaches the
  // program, which LeavesOutTheNamedVariables depends on.
  request.environment = SettingsNow().environment;
  return request;
}

TEST(HostProcess, HandsOverOutputAndStatusWithoutATerminal) {
  HostProcessRequest request = Shell("pwd; tty; echo hidden >&2; exit 3");
  testing::Scratch scratch;
  request.working_directory = scratch.path();
  std::string output;
  // Output may come in several pieces, so each is appended. Only standard output is expected here;
  // the line sent to standard error must not show up.
  request.on_output = [&output](std::string_view chunk) {
    output += chunk;
    return true;
  };
  HostProcessResult result = RunHostProcess(request);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(output, scratch.path().string() + "\nnot a tty\n");
}

TEST(HostProcess, StandardInputFromAFileOrTheNullDevice) {
  testing::Scratch scratch;
  scratch.Write("IN.TXT", "Y\r\n");
  HostProcessRequest request = Shell("cat");
  std::string output;
  request.on_output = [&output](std::string_view chunk) {
    output += chunk;
    return true;
  };
  request.stdin_file = scratch / "IN.TXT";
  RunHostProcess(request);
  EXPECT_EQ(output, "Y\r\n");
  // The callback holds a reference to this string and the request is used again, so the first
  // run's text has to go.
  output.clear();
  // With no file named, cat must meet the end of its input at once; an inherited terminal would
  // keep it waiting until the time limit.
  request.stdin_file.reset();
  EXPECT_EQ(RunHostProcess(request).status, 0);
  EXPECT_EQ(output, "");
}

TEST(HostProcess, LeavesOutTheNamedVariables) {
  ::setenv("QUILLAR_TEST_DROPPED", "1", 1);
  ::setenv("QUILLAR_TEST_KEPT", "2", 1);
  // Both variables are in the request's environment by now, so "none" can only come from
  // drop_environment and not from the unsetenv calls.
  HostProcessRequest request = Shell("echo ${QUILLAR_TEST_DROPPED:-none} $QUILLAR_TEST_KEPT");
  ::unsetenv("QUILLAR_TEST_DROPPED");
  ::unsetenv("QUILLAR_TEST_KEPT");
  request.drop_environment = {"QUILLAR_TEST_DROPPED"};
  std::string output;
  request.on_output = [&output](std::string_view chunk) {
    output += chunk;
    return true;
  };
  RunHostProcess(request);
  EXPECT_EQ(output, "none 2\n");
}

TEST(HostProcess, OutputToADescriptor) {
  testing::Scratch scratch;
  std::FILE* file = std::fopen((scratch / "OUT").c_str(), "w");
  HostProcessRequest request = Shell("echo to-file; echo to-err >&2");
  // Both streams share one open file and thus one write position, so the second line follows the
  // first instead of overwriting it.
  request.stdout_fd = fileno(file);
  request.stderr_fd = fileno(file);
  EXPECT_EQ(RunHostProcess(request).status, 0);
  std::fclose(file);
  EXPECT_EQ(scratch.Read("OUT"), "to-file\nto-err\n");
}

// The background child would create LATE after 2 seconds if only the shell were killed at 1
// second. The pause of 1.5 seconds moves the check to about 2.5 seconds, when a surviving child
// would have left its file.
TEST(HostProcess, TheTimeLimitKillsTheWholeProcessGroup) {
  testing::Scratch scratch;
  HostProcessRequest request =
      Shell("(sleep 2; touch '" + (scratch / "LATE").string() + "') & sleep 30");
  request.timeout_seconds = 1;
  auto start = std::chrono::steady_clock::now();
  HostProcessResult result = RunHostProcess(request);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  ::usleep(1500000);
  EXPECT_FALSE(scratch.Exists("LATE"));
}

TEST(HostProcess, AProgramEndedBySignalGivesStatusOneAndTheSignal) {
  HostProcessResult result = RunHostProcess(Shell("kill -9 $$"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.signal, 9);
  // A plain exit 1 has the same status as a killed program; only the signal field, 0 here,
  // separates them.
  EXPECT_EQ(RunHostProcess(Shell("exit 1")).signal, 0);
}

TEST(HostProcess, AFileSizeLimitStopsTheProgramAndIsNotKept) {
  testing::Scratch scratch;
  HostProcessRequest request = Shell("head -c 5000 /dev/zero > big; echo done");
  request.working_directory = scratch.path();
  request.file_size_limit = 1024;
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // The status is not checked, because the script goes on to echo after head has failed.
  HostProcessResult result = RunHostProcess(request);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(std::filesystem::file_size(scratch / "big"), 1024u);
  struct rlimit after {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &after), 0);
  // The limit must apply to the program alone; left on the test process, it would cut short files
  // written later.
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  // The same command without a limit writes all 5000 bytes, since the redirection empties the file
  // first.
  request.file_size_limit.reset();
  RunHostProcess(request);
  EXPECT_EQ(std::filesystem::file_size(scratch / "big"), 5000u);
}

// The program yes never ends by itself, so only the refusal can stop it before the time limit.
// With pieces of 4096 bytes, for instance, the 24th brings the count to 98304 and the 25th to
// 102400, where the callback returns false.
TEST(HostProcess, StopsWhenTheOutputIsRefused) {
  HostProcessRequest request = Shell("yes");
  std::size_t seen = 0;
  request.on_output = [&seen](std::string_view chunk) {
    seen += chunk.size();
    return seen < 100000;
  };
  HostProcessResult result = RunHostProcess(request);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.status, 1);
}

TEST(HostProcess, AProgramThatCannotStart) {
  HostProcessRequest request;
  request.argv = {"/nonexistent/program"};
  HostProcessResult result = RunHostProcess(request);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.status, 1);
  // This program would succeed, so the failed start is due to the missing input file alone.
  request = Shell("true");
  request.stdin_file = "/nonexistent/input";
  EXPECT_FALSE(RunHostProcess(request).started);
}

TEST(HostProcess, FindsProgramsOnThePath) {
  testing::Scratch scratch;
  scratch.Write("Tool", "#!/bin/sh\n");
  std::filesystem::permissions(scratch / "Tool", std::filesystem::perms::owner_all);
  scratch.Write("plain", "not executable");
  // The missing first directory must be passed over without ending the search.
  const std::string path = "/nonexistent:" + scratch.path().string();
  EXPECT_EQ(FindOnPath("Tool", false, path), scratch / "Tool");
  EXPECT_EQ(FindOnPath("TOOL", false, path), std::nullopt);
  // The second argument lets the case of letters differ. It does not loosen the other rules: a
  // file without execute permission and an empty name still find nothing.
  EXPECT_EQ(FindOnPath("TOOL", true, path), scratch / "Tool");
  EXPECT_EQ(FindOnPath("plain", true, path), std::nullopt);
  EXPECT_EQ(FindOnPath("", true, path), std::nullopt);
}

TEST(HostProcess, CommandTimeoutFromTheEnvironment) {
  auto timeout = [](const char* entry) {
    // A null entry makes the list end at once, which stands for an empty environment. The default
    // of 600 then applies, as it does for a value that is not a number.
    const char* environment[] = {entry, nullptr};
    return ReadSettings(environment).command_timeout_seconds;
  };
  EXPECT_EQ(timeout("QUILLAR_COMMAND_TIMEOUT=42"), 42);
  EXPECT_EQ(timeout("QUILLAR_COMMAND_TIMEOUT=soon"), 600);
  EXPECT_EQ(timeout(nullptr), 600);
}

}  // namespace
}  // namespace quillar
