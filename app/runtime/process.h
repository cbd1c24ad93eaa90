#pragma once
// Outside programs over GSubprocess. Always an argument list, never a shell.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/task.h"

namespace quorvel {

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no '/'
  std::string workingDirectory;   // empty: inherit
  std::vector<std::pair<std::string, std::string>> extraEnv;
};

struct ProcessOutput {
  int exitCode = -1;
  std::string out;  // standard output
};

// Runs a program to completion; yields its exit code (-1 when it was killed by
// a signal). Raises a GioError when it cannot be started.
Task<int> runProcess(ProcessSpec command);
// Same, and collects standard output (standard error is discarded).
Task<ProcessOutput> runProcessOutput(ProcessSpec command);

// Starts a program that outlives us (a restart after an update).
void startDetached(const ProcessSpec& command);

// A running child whose output lines (both streams) and exit are reported
// from the main loop. Dropping the object does not end the child.
class ChildProcess {
 public:
  using LineHandler = std::function<void(const std::string& line)>;
  using ExitHandler = std::function<void(int exitCode)>;

  // Raises a GioError when the program cannot be started.
  static std::shared_ptr<ChildProcess> start(const ProcessSpec& command, LineHandler onLine, ExitHandler onExit);
  ~ChildProcess();

  int pid() const { return processId; }
  bool running() const;
  // SIGTERM, or SIGKILL when `force`.
  void terminate(bool force = false);
  // Resolves when the child has ended; yields its exit code.
  Task<int> waitExit();

 struct Impl;

 private:
  ChildProcess() = default;
  std::shared_ptr<Impl> impl;
  int processId = 0;
};

// Absolute path of a program on PATH, or empty.
std::string findProgram(const std::string& name);

}  // namespace quorvel
