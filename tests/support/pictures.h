#pragma once
// Pictures for tests, made here byte by byte: real PNG files of a chosen
// size (padded to an exact length where a test needs one), and the hostile
// kind: a small file that unpacks to a huge picture.
#include <cstddef>
#include <string>

namespace quorvel::test {

// An RGB PNG of `width` × `height` in one colour; with `length` set, padded
// by a private chunk to exactly that many bytes.
std::string pngPicture(int width, int height, std::size_t length = 0);

// A 1-bit grey PNG of side × side pixels, all white: a few kilobytes that
// decode to side² pixels (20 000 gives 48 KB for 400 megapixels).
std::string pngBomb(int side);

std::string base64(const std::string& bytes);

}  // namespace quorvel::test
