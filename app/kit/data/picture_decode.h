#pragma once
// Pictures from other people turned into pixels: the header is checked first
// (kit/data/picture_size.h), the decoding runs on a worker thread so the
// window never waits for it, and the result is as small as the place it is
// shown in, so nothing converts a full-size picture at each draw.
#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/data/picture_size.h"
#include "runtime/task.h"

namespace quorvel {

struct DecodedPicture {
  PictureCheck check = PictureCheck::notAPicture;
  // Set when `check` is fine: the picture scaled down (never up) to fit the
  // box asked for, its proportions kept.
  Glib::RefPtr<Gdk::Pixbuf> pixels;
  PictureSize original;
};

// Fits the picture into maxWidth × maxHeight; 0 leaves that side free.
Task<DecodedPicture> decodePicture(std::shared_ptr<const std::vector<std::uint8_t>> bytes, int maxWidth,
                                   int maxHeight);

}  // namespace quorvel
