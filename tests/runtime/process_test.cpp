/*
 * Tests for starting external programs: awaited one-shot runs that give an exit code or captured
 * output, a missing program raising GioError, a child process that reports lines from stdout and
 * stderr plus its exit code, terminate with waitExit, and a detached start. Coroutine tests run
 * under runTask; callback tests poll the loop with spinUntil.
 */
#include <glib.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "runtime/async.h"
#include "runtime/process.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

using test::runTask;

TEST(Process, RunToCompletionGivesTheExitCode) {
  runTask([]() -> Task<void> {
    // Specs are built outside co_await expressions: GCC 12 miscompiles
    // braced lists of string literals inside them.
    ProcessSpec ok{{"true"}}, three{{"sh", "-c", "exit 3"}};
    // Under a shell the space in "a b" would split it into two arguments and ";" in "c;d" would
    // end the command; passed as given, printf prints exactly "a b|c;d".
    ProcessSpec print{{"printf", "%s|%s", "a b", "c;d"}};
    EXPECT_EQ(co_await runProcess(ok), 0);
    EXPECT_EQ(co_await runProcess(three), 3);
    auto out = co_await runProcessOutput(print);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.out, "a b|c;d") << "arguments must reach the program unchanged, never through a shell";
  }());
}

TEST(Process, MissingProgramRaises) {
  runTask([]() -> Task<void> {
    try {
      ProcessSpec missing{{"/nonexistent/quorvel-no-such-program"}};
      co_await runProcess(missing);
      // Reached only if the await returned normally instead of throwing.
      ADD_FAILURE();
    } catch (const GioError&) {
    }
  }());
}

TEST(ChildProcess, LinesFromBothStreamsEnvironmentDirectoryAndExit) {
  test::TempDir dir;
  std::vector<std::string> lines;
  int exitCode = -100;
  auto child = ChildProcess::start(
      ProcessSpec{{"sh", "-c", "echo out:$QV_TEST; echo err:$(pwd) >&2; exit 4"}, dir.path(), {{"QV_TEST", "yes"}}},
      [&](const std::string& l) { lines.push_back(l); }, [&](int code) { exitCode = code; });
  // No pid check here: GLib reaps a child this short-lived from its worker
  // thread and may already have forgotten the pid.
  EXPECT_TRUE(test::spinUntil([&] { return exitCode != -100 && lines.size() == 2; }));
  EXPECT_EQ(exitCode, 4);
  // The two streams are read separately, so their lines can arrive in either order; sorting puts
  // "err:" before "out:".
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines[0], "err:" + dir.path());
  EXPECT_EQ(lines[1], "out:yes");
  EXPECT_FALSE(child->running());
}

TEST(ChildProcess, TerminateEndsAndWaitExitResolves) {
  runTask([]() -> Task<void> {
    bool exited = false;
    ProcessSpec sleeper{{"sleep", "30"}};
    auto child = ChildProcess::start(sleeper, nullptr, [&](int) { exited = true; });
    EXPECT_GT(child->pid(), 0);
    // The pause lets sleep start before running() is checked.
    co_await sleep(20);
    EXPECT_TRUE(child->running());
    child->terminate();
    int code = co_await child->waitExit();
    EXPECT_EQ(code, -1) << "killed by a signal";
    EXPECT_TRUE(exited);
  }());
}

TEST(Process, DetachedProgramOutlivesTheCall) {
  test::TempDir dir;
  std::string marker = dir.file("started");
  startDetached(ProcessSpec{{"touch", marker}});
  // startDetached does not wait for the program, so the test polls until touch has created the
  // marker.
  EXPECT_TRUE(test::spinUntil([&] { return g_file_test(marker.c_str(), G_FILE_TEST_EXISTS); }));
}

}  // namespace
}  // namespace quorvel
