#pragma once
// Reading a file the person chose, of which only a little is wanted: only a
// regular file is read (never a device, a pipe or a folder, also not through
// a link to one), and never more than the limit plus one byte, whatever size
// the file claims (/dev/zero claims none).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/task.h"

typedef struct _GFile GFile;

namespace quorvel {

struct SmallFile {
  enum Outcome {
    read,        // `bytes` holds the whole file
    tooLarge,    // more than the limit
    unreadable,  // missing, not a regular file, or a failed read
  } outcome = unreadable;
  std::vector<std::uint8_t> bytes;
};

Task<SmallFile> readSmallFile(GFile* file, std::size_t limit);

}  // namespace quorvel
