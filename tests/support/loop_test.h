#pragma once
// Runs coroutine tests on a real GLib main loop with a watchdog, so that a hung
// asynchronous test fails instead of blocking the suite.
#include <functional>
#include <string>

#include "runtime/task.h"

namespace quorvel::test {

// Runs the default main context until `task` ends; fails the test (and stops
// waiting) after `watchdogMs`. A failure raised by the task is rethrown.
void runTask(Task<void> task, unsigned watchdogMs = 20000);

// Spins the main loop until `done()` holds or `timeoutMs` passes; returns done().
bool spinUntil(const std::function<bool()>& done, unsigned timeoutMs = 10000);

// Spins the main loop for `ms` milliseconds.
void spinFor(unsigned ms);

// A temporary directory removed with everything in it at the end of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return dir; }
  std::string file(const std::string& name) const { return dir + "/" + name; }

 private:
  std::string dir;
};

// Writes `text` to `path`; `executable` adds mode 0755.
void writeFile(const std::string& path, const std::string& text, bool executable = false);
std::string readFile(const std::string& path);

}  // namespace quorvel::test
