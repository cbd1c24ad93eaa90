#pragma once
// Failures of work that was not spawned (work an owner keeps) go to the same
// error reporting as those of spawned work.
#include <exception>
#include <string>

namespace quorvel {

void reportSpawnFailure(const std::string& what, std::exception_ptr failure);

}  // namespace quorvel
