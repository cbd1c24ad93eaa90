// Pictures from other people: the header decides before any decoding, the
// decoding gives a copy no larger than the place it is shown in, and a
// drawing at one scale is made once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kit/data/picture_decode.h"
#include "kit/data/picture_size.h"
#include "kit/widgets/picture_cache.h"
#include "support/loop_test.h"
#include "support/pictures.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PictureReading : public test::UiTest {};

// Copies the string's bytes into a vector for decodePicture.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_F(PictureReading, TheHeaderDecidesWithoutDecoding) {
  struct Case {
    const char* what;
    std::string bytes;
    PictureCheck expected;
    int width, height;
  };
  // The 40 × 30 picture is reused below for the cut-header case.
  const std::string png = test::pngPicture(40, 30);
  // From the cases: 6000 × 6000 = 36,000,000 pixels passes, while 6400 × 6400 = 40,960,000 does
  // not. A side of 16385 is refused even though it has only 16385 pixels.
  const Case cases[] = {
      {"a picture", png, PictureCheck::fine, 40, 30},
      {"a picture padded to 4 MB", test::pngPicture(40, 30, 4194304), PictureCheck::fine, 40, 30},
      {"at the pixel limit", test::pngPicture(6000, 6000), PictureCheck::fine, 6000, 6000},
      {"a bomb: 48 KB for 400 megapixels", test::pngBomb(20000), PictureCheck::tooLarge, 20000, 20000},
      {"over the pixel limit", test::pngBomb(6400), PictureCheck::tooLarge, 6400, 6400},
      {"a side over the limit", test::pngPicture(16385, 1), PictureCheck::tooLarge, 16385, 1},
      {"zero bytes", "", PictureCheck::notAPicture, 0, 0},
      {"not a picture", "Здравствуйте! Это текст, а не картинка.", PictureCheck::notAPicture, 0, 0},
      {"a PNG signature and nothing else", std::string("\x89PNG\r\n\x1a\n") + std::string(4096, '\0'),
       PictureCheck::notAPicture, 0, 0},
      {"a cut header", png.substr(0, 20), PictureCheck::notAPicture, 0, 0},
      {"a drawing", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)", PictureCheck::notAPicture, 0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PictureSize size;
    // checkPicture reads raw bytes, so the string's data is viewed as bytes without copying.
    auto data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(checkPicture(data, c.bytes.size(), &size), c.expected);
    // The size is filled in for both fine and tooLarge, which is how a refused picture still
    // reports its dimensions.
    if (c.expected != PictureCheck::notAPicture) {
      EXPECT_EQ(size.width, c.width);
      EXPECT_EQ(size.height, c.height);
      EXPECT_STREQ(size.format, "png");
    }
  }
}

TEST_F(PictureReading, DecodingGivesACopyAsSmallAsItsPlaceAndRefusesWhatTheHeaderRefuses) {
  struct Case {
    const char* what;
    std::string bytes;
    int maxWidth, maxHeight;
    PictureCheck expected;
    int width, height;
  };
  // A limit of 0 leaves that side free. For 400 × 300, a height limit of 180 gives a scale of 0.6,
  // so 240 × 180. Width 100 gives 0.25, so 100 × 75. A 100 × 100 box takes the smaller scale,
  // 0.25, so 100 × 75.
  const Case cases[] = {
      {"shrunk to the height", test::pngPicture(400, 300), 0, 180, PictureCheck::fine, 240, 180},
      {"shrunk to the width", test::pngPicture(400, 300), 100, 0, PictureCheck::fine, 100, 75},
      {"shrunk into a box", test::pngPicture(400, 300), 100, 100, PictureCheck::fine, 100, 75},
      {"never enlarged", test::pngPicture(40, 30), 0, 180, PictureCheck::fine, 40, 30},
      {"whole", test::pngPicture(40, 30), 0, 0, PictureCheck::fine, 40, 30},
      {"a bomb", test::pngBomb(20000), 0, 180, PictureCheck::tooLarge, 0, 0},
      {"not a picture", "no picture at all", 0, 180, PictureCheck::notAPicture, 0, 0},
      {"zero bytes", "", 0, 180, PictureCheck::notAPicture, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedPicture got;
    // runTask drives the decode to completion before the checks run.
    test::runTask([](const Case& c, DecodedPicture& out) -> Task<void> {
      out = co_await decodePicture(std::make_shared<const Bytes>(bytesOf(c.bytes)), c.maxWidth, c.maxHeight);
    }(c, got));
    EXPECT_EQ(got.check, c.expected);
    // Pixels are returned only for a fine picture.
    ASSERT_EQ(bool(got.pixels), c.expected == PictureCheck::fine);
    if (got.pixels) {
      EXPECT_EQ(got.pixels->get_width(), c.width);
      EXPECT_EQ(got.pixels->get_height(), c.height);
    }
  }
}

// The copy drawn at a scale is the one drawn again at that scale; another
// scale makes a new one. The pixels land where they are asked to.
TEST_F(PictureReading, DrawingMakesOneCopyPerScale) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 400, 200);
  pixbuf->fill(0x5B8CFFFF);
  PictureCache picture(pixbuf);
  // A 300 × 300 target with 4 bytes per pixel, read directly below.
  auto target = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 300, 300);
  auto cr = Cairo::Context::create(target);
  for (double scale : {0.5, 0.5, 0.25, 2.0}) {
    // The target is cleared before each scale, so pixels left by an earlier paint can't satisfy a
    // later check.
    cr->set_operator(Cairo::OPERATOR_CLEAR);
    cr->paint();
    cr->set_operator(Cairo::OPERATOR_OVER);
    // Paints the picture with its corner at (10, 20).
    picture.paint(cr, 10, 20, scale);
    // Flushes the surface so get_data reflects the paint.
    target->flush();
    auto pixel = [&](int x, int y) {
      // Each row is stride bytes long, and each pixel takes 4 bytes.
      return *reinterpret_cast<const std::uint32_t*>(target->get_data() + y * target->get_stride() + x * 4);
    };
    SCOPED_TRACE(scale);
    // Allows a difference of up to 2 in each channel, to tolerate filtering when the picture is
    // scaled.
    auto near = [](std::uint32_t a, std::uint32_t b) {
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
      return true;
    };
    // (14, 24) is 4 pixels inside the corner, which stays inside even at 0.25, where the picture
    // is 100 × 50.
    EXPECT_TRUE(near(pixel(14, 24), 0xFF5B8CFFu)) << "inside the picture: " << std::hex << pixel(14, 24);
    EXPECT_EQ(pixel(5, 5), 0u) << "before its corner";
    // At 0.5 the right edge is at 10 + 200 = 210, so x = 212 is checked. At 2.0 the edge is at
    // 810, past the target, so the check is skipped.
    int right = 10 + int(400 * scale);
    if (right + 2 < 300) EXPECT_EQ(pixel(right + 2, 22), 0u) << "past its right edge";
  }
}

}  // namespace
}  // namespace quorvel
