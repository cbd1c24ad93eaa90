// The engine quotes a core's last output line when the core ends at once, so
// a child's end must be reported only after everything it printed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "runtime/process.h"
#include "support/loop_test.h"

namespace quorvel {
namespace {

TEST(CoreOutput, EveryLineArrivesBeforeTheEnd) {
  test::TempDir dir;
  // Prints on both streams and ends at once, like a core refusing its file.
  test::writeFile(dir.file("chatty"),
                  "#!/bin/sh\n"
                  "i=0\n"
                  "while [ $i -lt 300 ]; do echo \"out $i\"; echo \"err $i\" >&2; i=$((i+1)); done\n"
                  "echo 'last words' >&2\n"
                  "exit 3\n",
                  true);
  for (int round = 0; round < 5; ++round) {
    std::vector<std::string> lines;
    size_t seenAtExit = 0;
    int code = -100;
    auto child = ChildProcess::start(
        {{dir.file("chatty")}, "", {}}, [&](const std::string& line) { lines.push_back(line); },
        [&](int exitCode) {
          seenAtExit = lines.size();
          code = exitCode;
        });
    ASSERT_TRUE(test::spinUntil([&] { return code != -100; }));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(seenAtExit, 601u) << "round " << round;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "last words");
    EXPECT_FALSE(child->running());
  }
}

TEST(CoreOutput, AGrandchildHoldingTheOutputDoesNotDelayTheEndForLong) {
  test::TempDir dir;
  // The child ends, but a background process keeps its output open.
  test::writeFile(dir.file("leaves"),
                  "#!/bin/sh\n/bin/sleep 30 &\necho $! > '" + dir.file("sleeper") + "'\necho bye\nexit 0\n", true);
  int code = -100;
  auto child = ChildProcess::start({{dir.file("leaves")}, "", {}}, nullptr, [&](int c) { code = c; });
  EXPECT_TRUE(test::spinUntil([&] { return code == 0; }, 10000));
  // Leave no sleeper behind.
  int sleeper = std::atoi(test::readFile(dir.file("sleeper")).c_str());
  if (sleeper > 0) ::kill(sleeper, SIGTERM);
}

}  // namespace
}  // namespace quorvel
