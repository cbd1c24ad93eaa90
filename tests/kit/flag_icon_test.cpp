// Flags (picture, text fallback) and the ping badge.
#include <gtest/gtest.h>

#include "kit/widgets/flag_icon.h"
#include "kit/widgets/ping_badge.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::colorNear;
using test::Picture;
using test::Shown;
using test::UiTest;

TEST(FlagCode, OnlyExactlyTwoRegionalIndicatorsGiveACode) {
  struct Case {
    std::string flag;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"🇩🇪", "de"},
      {"🇺🇸", "us"},
      {"🇷🇺", "ru"},
      {"\U0001F1E6\U0001F1FF", "az"},  // first and last indicator letters
      {"\U0001F1FF\U0001F1E6", "za"},
      {"🇽🇾", "xy"},  // well-formed, even without a country behind it
      {"DE", std::nullopt},
      {"de", std::nullopt},
      {"🇩", std::nullopt},            // one indicator
      {"🇩🇪🇫", std::nullopt},          // three
      {"🇩🇪🇫🇷", std::nullopt},         // two flags
      {"🇩🇪 ", std::nullopt},           // trailing space
      {" 🇩🇪", std::nullopt},
      {"🏳️‍🌈", std::nullopt},         // not indicators
      {"🏴󠁧󠁢󠁥󠁮󠁧󠁿", std::nullopt},  // tag sequence
      {"\U0001F1E5\U0001F1E6", std::nullopt},  // just below the range
      {"\U0001F1E6\U0001F200", std::nullopt},  // just above the range
      {"🌐", std::nullopt},
      {"", std::nullopt},
      {std::string("\xF0\x9F\x87", 3), std::nullopt},  // cut UTF-8
      {std::string("\xFF\xFE"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FlagIcon::codeOf(c.flag), c.code) << c.flag;
}

TEST_F(UiTest, FlagWithAPictureCoversItsRoundedBox) {
  FlagIcon flag("🇩🇪", 40);
  Shown shown(flag, 50, 34);
  ASSERT_TRUE(flag.showsPicture());
  EXPECT_EQ(flag.get_allocated_width(), 50);   // 1.25 × 40
  EXPECT_EQ(flag.get_allocated_height(), 34);  // 0.85 × 40
  Picture pic(flag, Color{0, 0, 0, 0});
  // Germany: black, red, gold stripes, top to bottom; cover keeps the
  // middle, so all three stripes show.
  EXPECT_TRUE(colorNear(pic.at(25, 5), Color::argb(0xFF000000), 10)) << pic.at(25, 5).css();
  EXPECT_TRUE(colorNear(pic.at(25, 17), Color::argb(0xFFFF0000), 12)) << pic.at(25, 17).css();
  EXPECT_TRUE(colorNear(pic.at(25, 29), Color::argb(0xFFFFCC00), 12)) << pic.at(25, 29).css();
  // Corner radius 0.18 × size = 7.2: the corner pixel stays empty.
  EXPECT_LT(pic.at(0, 0).a, 0.05);
  EXPECT_GT(pic.at(8, 1).a, 0.9);
}

TEST_F(UiTest, FlagFallsBackToTextWhenThereIsNoPicture) {
  for (const char* text : {"🇽🇾", "🌐"}) {
    SCOPED_TRACE(text);
    FlagIcon flag(text, 22);
    Shown shown(flag, 40, 40);
    EXPECT_FALSE(flag.showsPicture());
    EXPECT_GT(flag.get_allocated_width(), 10);
    // The colour emoji font draws it: coloured pixels, not blank, not grey.
    Picture pic(flag, Color{0, 0, 0, 0});
    int coloured = 0;
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x) {
        Color c = pic.at(x, y);
        if (c.a > 0.5 && test::colorDistance(Color{c.r, c.r, c.r, c.a}, c) > 30) ++coloured;
      }
    EXPECT_GT(coloured, 20);
  }
  // Switching to a known flag brings the picture.
  FlagIcon flag("🌐", 22);
  flag.setFlag("🇫🇷");
  EXPECT_TRUE(flag.showsPicture());
}

TEST_F(UiTest, PingBadgeColoursAndTexts) {
  struct Case {
    std::optional<int> ping;
    bool measuring;
    bool spinner;
    std::string text;
    Color color;
  };
  const Case cases[] = {
      {0, false, false, "0 мс", palette::success},
      {79, false, false, "79 мс", palette::success},
      {80, false, false, "80 мс", palette::warning},
      {179, false, false, "179 мс", palette::warning},
      {180, false, false, "180 мс", palette::danger},
      {2500, false, false, "2500 мс", palette::danger},
      {std::nullopt, false, false, "—", palette::mutedText},
      {std::nullopt, true, true, "—", palette::mutedText},
      {120, true, false, "120 мс", palette::warning},  // a known ping shows while re-measuring
  };
  PingBadge badge;
  Shown shown(badge, 120, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + (c.measuring ? " measuring" : ""));
    EXPECT_EQ(pingColor(c.ping), c.color);
    EXPECT_EQ(pingText(c.ping), c.text);
    badge.set(c.ping, c.measuring);
    test::settle();
    EXPECT_EQ(badge.spinnerShown(), c.spinner);
    EXPECT_EQ(badge.color(), c.color);
    if (!c.spinner) {
      EXPECT_EQ(badge.text(), c.text);
      // The 8 × 8 dot is drawn in the ping colour.
      Picture pic(badge);
      Gtk::Widget* dot = test::findNamed(badge, "ping-dot");
      ASSERT_NE(dot, nullptr);
      GdkRectangle r = test::boundsIn(*dot, badge);
      EXPECT_TRUE(colorNear(pic.at(r.x + r.width / 2, r.y + r.height / 2), c.color, 3));
    }
  }
}

}  // namespace
}  // namespace quorvel
