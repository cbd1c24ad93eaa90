#pragma once
// What a picture's header says, read without decoding it: pictures come from
// other people (support tickets), and a few kilobytes may unpack to
// gigabytes. Everything that decodes a picture asks here first.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel {

// The largest picture decoded: 40 megapixels (an 8K screenshot is 33) and
// no side over 16 384 pixels. Larger ones are refused, whatever their bytes.
inline constexpr long long kPictureMaxPixels = 40'000'000;
inline constexpr int kPictureMaxSide = 16384;

struct PictureSize {
  int width = 0;
  int height = 0;
  // The reader's name of the format: "png", "jpeg", "gif", "bmp" or "webp".
  const char* format = "";
};

enum class PictureCheck {
  fine,
  notAPicture,  // no format we read, or a header that says nothing
  tooLarge,     // over the limits above
};

// The size from the header alone; none when the bytes are no picture of the
// formats the file chooser offers (others, such as vector drawings, are
// never read: they have costs of their own).
std::optional<PictureSize> pictureSize(const std::uint8_t* data, std::size_t size);

PictureCheck checkPicture(const std::uint8_t* data, std::size_t size, PictureSize* found = nullptr);

}  // namespace quorvel
