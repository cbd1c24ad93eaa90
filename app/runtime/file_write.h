#pragma once
// Replacing a whole file without holding up the main loop: GIO writes a
// temporary file beside it, flushes it to disk where a previous version
// exists, and renames it into place, all on its own worker thread. A link at
// that name is replaced, never followed.
#include <string>

#include "runtime/task.h"

namespace quorvel {

// `privateFile`: mode 0600; otherwise 0666 less the umask. Raises on failure.
Task<void> replaceFile(std::string path, std::string text, bool privateFile);

}  // namespace quorvel
