// Fuzzes the picture header reader that stands before every decoding: any
// bytes give a size or none, without decoding and without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/data/picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto found = quorvel::pictureSize(data, size);
  if (found) {
    if (found->width <= 0 || found->height <= 0) std::abort();
    bool known = false;
    for (const char* f : {"png", "jpeg", "gif", "bmp", "webp"}) known = known || std::strcmp(found->format, f) == 0;
    if (!known) std::abort();
  }
  (void)quorvel::checkPicture(data, size);
  return 0;
}
