#pragma once
// Posting work to the main loop, and running a loop until a task ends (tools,
// tests and the command-line helpers).
#include <functional>

#include "runtime/task.h"

namespace quorvel {

// Runs `fn` from an idle callback of the default main context.
void postToLoop(std::function<void()> fn);

// Runs the default main context until `task` ends and raises its failure, if
// any. With `limitMs`, gives up after that long and returns false (the task
// is left waiting). Used by programs without a GTK main loop and by tests.
bool runUntilDone(Task<void> task, unsigned limitMs = 0);

}  // namespace quorvel
