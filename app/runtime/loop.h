#pragma once
// Posting work to the main loop, and running a loop until a task ends (tools,
// tests and the command-line helpers).
#include <functional>

#include "runtime/task.h"

namespace quorvel {

// Runs `fn` from an idle callback of the default main context.
void postToLoop(std::function<void()> fn);

// Runs the default main context until `task` ends and returns its failure, if
// any, as an exception. Used by programs without a GTK main loop.
void runUntilDone(Task<void> task);

}  // namespace quorvel
