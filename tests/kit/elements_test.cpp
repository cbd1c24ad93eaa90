// Shared elements: buttons, captions, chips, backgrounds, logo, animations.
#include <gtest/gtest.h>
#include <gtkmm/box.h>

#include <cmath>

#include "kit/widgets/animation.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/logo.h"
#include "kit/widgets/pill.h"
#include "kit/widgets/ping_badge.h"
#include "kit/widgets/spinner.h"
#include "kit/widgets/wordmark.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::blend;
using test::colorDistance;
using test::colorNear;
using test::Picture;
using test::settle;
using test::Shown;
using test::UiTest;

// ------------------------------------------------------------ GradientButton

struct ButtonCase {
  // Becomes the test-instance suffix through the name generator passed to
  // INSTANTIATE_TEST_SUITE_P, so each case reads as
  // GradientButtonStates.LookAndTapsFollowActionAndBusy/enabled and so on.
  const char* name;
  // The inputs: whether a tap-counting Action is passed (otherwise nullptr) and the busy flag
  // given to the constructor.
  bool hasAction;
  bool busy;
  // The expected outcomes: the enabled state (also checked through GTK sensitivity), whether the
  // spinner shows, and the resting opacity.
  bool enabled;
  bool spinner;
  double opacity;
};

// Combines the UI harness with a ButtonCase parameter, so every instantiation below runs the same
// body against a different row.
class GradientButtonStates : public UiTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(GradientButtonStates, LookAndTapsFollowActionAndBusy) {
  const ButtonCase& c = GetParam();
  int taps = 0;
  // Without an action, nullptr is passed instead of a lambda, so the button has nothing to call
  // and the table expects it disabled.
  GradientButton button("Войти", c.hasAction ? GradientButton::Action([&] { ++taps; }) : nullptr, c.busy);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.set_margin_start(30);
  box.set_margin_end(30);
  box.set_margin_bottom(40);
  // A vertical box hands its children the full inner width, so the button gets 360 − 30 − 30 = 300
  // px even though it is packed with expand and fill false.
  box.pack_start(button, false, false);
  Shown shown(box, 360, 140);

  EXPECT_EQ(button.enabled(), c.enabled);
  EXPECT_EQ(button.get_sensitive(), c.enabled);
  EXPECT_EQ(button.spinnerShown(), c.spinner);
  EXPECT_EQ(button.labelText(), "Войти");
  EXPECT_EQ(button.get_accessible()->get_name(), "Войти");
  EXPECT_EQ(button.get_accessible()->get_role(), Atk::ROLE_PUSH_BUTTON);
  EXPECT_NEAR(button.get_opacity(), c.opacity, 0.01);
  // The height is checked as exactly 54 px, not just a minimum.
  EXPECT_EQ(button.get_allocated_height(), 54);
  EXPECT_EQ(button.get_allocated_width(), 360 - 60);  // full width

  // A real pointer click reaches the action only when enabled.
  test::clickCentre(button);
  EXPECT_EQ(taps, c.enabled ? 1 : 0);
  // Programmatic activation obeys the same rule.
  button.clicked();
  EXPECT_EQ(taps, c.enabled ? 2 : 0);

  // The Accent shadow shows below an enabled button only.
  Picture pic(box);
  // Bounds are taken in box coordinates because the Picture is of the box, not of the button.
  GdkRectangle a = test::boundsIn(button, box);
  // Samples 8 px below the bottom edge at the horizontal centre; the 40 px bottom margin keeps
  // this point inside the rendered box.
  Color below = pic.at(a.x + a.width / 2, a.y + a.height + 8);
  if (c.enabled) {
    // A distance above 12 means something visibly darker or tinted lies over the page there,
    // whereas a disabled button must leave the page colour within 2.
    EXPECT_GT(colorDistance(below, palette::background), 12) << below.css();
  } else {
    EXPECT_TRUE(colorNear(below, palette::background, 2));
  }
}

// Only the "enabled" row has an action and is not busy; being busy, having no action, or both each
// disable the button and fade it to 0.55, and the spinner follows the busy flag alone.
INSTANTIATE_TEST_SUITE_P(, GradientButtonStates,
                         ::testing::Values(ButtonCase{"enabled", true, false, true, false, 1.0},
                                           ButtonCase{"busy", true, true, false, true, 0.55},
                                           ButtonCase{"noAction", false, false, false, false, 0.55},
                                           ButtonCase{"busyNoAction", false, true, false, true, 0.55}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, GradientButtonBecomingBusyFadesOverFramesThenStopsTicking) {
  // Animations are switched on, so setBusy starts a fade instead of setting the opacity at once.
  animations::setEnabled(true);
  GradientButton button("Оплатить", [] {});
  Shown shown(button, 300, 54);
  ASSERT_NEAR(button.get_opacity(), 1.0, 0.001);
  button.setBusy(true);
  // The change is animated: it has not jumped yet.
  EXPECT_GT(button.get_opacity(), 0.9);
  EXPECT_TRUE(button.spinnerShown());
  std::vector<double> seen;
  // Collects one opacity sample per poll and stops as soon as the value lies within 0.001 of the
  // busy opacity 0.55; the assertion fails if spinUntil gives up first.
  ASSERT_TRUE(test::spinUntil([&] {
    seen.push_back(button.get_opacity());
    return std::abs(button.get_opacity() - 0.55) < 0.001;
  }));
  // Intermediate values were shown on the way down.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double o) { return o < 0.95 && o > 0.56; }));
  button.setBusy(false);
  // Clearing busy must bring the opacity back to 1.0 the same way, proving the fade runs in both
  // directions.
  ASSERT_TRUE(test::spinUntil([&] { return std::abs(button.get_opacity() - 1.0) < 0.001; }));
}

// ----------------------------------------------------------------- Animation

TEST_F(UiTest, AnimationRunsOnlyWhileNeeded) {
  Gtk::Label owner("x");
  Shown shown(owner, 50, 20);
  {
    animations::setEnabled(true);
    // The owner is shown, so animateTo starts ticking: right after the call running is true and
    // the value is still below the target 1.
    Animation a(owner, 120);
    a.animateTo(1);
    EXPECT_TRUE(a.running());
    EXPECT_LT(a.value(), 1);
    ASSERT_TRUE(test::spinUntil([&] { return !a.running(); }));
    EXPECT_EQ(a.value(), 1);
    // Finished: no frame callback stays behind.
    a.animateTo(1);
    EXPECT_FALSE(a.running());
  }
  {
    // Switched off: every change lands at once.
    animations::setEnabled(false);
    // With animations off, even this long animation is not run: animateTo sets the value at once
    // and running stays false.
    Animation a(owner, 5000);
    a.animateTo(0.4);
    EXPECT_FALSE(a.running());
    EXPECT_EQ(a.value(), 0.4);
    // repeat also stays idle while animations are off.
    a.repeat();
    EXPECT_FALSE(a.running());
  }
  {
    // Not on screen: nothing to show, so no ticking either.
    animations::setEnabled(true);
    Gtk::Label hidden("y");
    // This label is never placed in a Shown window, so even with animations on the Animation skips
    // ticking and jumps straight to 1.
    Animation a(hidden, 5000);
    a.animateTo(1);
    EXPECT_FALSE(a.running());
    EXPECT_EQ(a.value(), 1);
  }
}

TEST_F(UiTest, RepeatingAnimationPausesWhileHiddenAndResumesWhenShown) {
  animations::setEnabled(true);
  Gtk::Label owner("x");
  Shown shown(owner, 50, 20);
  // A repeating animation with the linear curve; repeat alone keeps it running with no target
  // value.
  Animation pulse(owner, 200, curves::linear);
  pulse.repeat();
  EXPECT_TRUE(pulse.running());
  // Hiding the owner stops the ticking, while repeating stays true so that showing the owner again
  // can resume it.
  owner.hide();
  EXPECT_FALSE(pulse.running());
  EXPECT_TRUE(pulse.repeating());
  owner.show();
  // settle lets the show take effect before running is checked.
  settle();
  EXPECT_TRUE(pulse.running());
  // stop(true) ends the repetition, and the value afterwards is expected to be 0.
  pulse.stop(true);
  EXPECT_FALSE(pulse.running());
  EXPECT_EQ(pulse.value(), 0);
}

// -------------------------------------------------------------- Kicker, text

// First and last columns that hold text pixels, and their colours.
struct Ends {
  Color left, right;
};

// Picks the row with the most pixels whose alpha is above 0.9, then returns the first and last
// such pixel on that row. For example, if row 12 has 80 opaque pixels and row 13 has 75, row 12 is
// used. Ties keep the upper row because the comparison is strict. If no pixel is opaque, best
// stays −1, row 0 is scanned, and both colours keep their value-initialised defaults.
Ends textEnds(const Picture& pic) {
  int y0 = 0, best = -1, bestCount = 0;
  for (int y = 0; y < pic.height(); ++y) {
    int count = 0;
    for (int x = 0; x < pic.width(); ++x)
      if (pic.at(x, y).a > 0.9) ++count;
    // The comma operator updates both the count and the row inside one if.
    if (count > bestCount) bestCount = count, best = y;
  }
  // Clamps the "no opaque row" result of −1 to row 0.
  y0 = std::max(best, 0);
  Ends e{};
  for (int x = 0; x < pic.width(); ++x)
    if (pic.at(x, y0).a > 0.9) {
      e.left = pic.at(x, y0);
      break;
    }
  for (int x = pic.width() - 1; x >= 0; --x)
    if (pic.at(x, y0).a > 0.9) {
      e.right = pic.at(x, y0);
      break;
    }
  return e;
}

TEST_F(UiTest, KickerIsUpperCaseAndPaintedWithTheWordmarkGradient) {
  // Upper-casing applies to Cyrillic and Latin alike, and the middle dot and spaces pass through
  // unchanged.
  Kicker kicker("Сервер · auto");
  EXPECT_EQ(kicker.text(), "СЕРВЕР · AUTO");
  kicker.setText("подписка");
  EXPECT_EQ(kicker.text(), "ПОДПИСКА");
  // Setting the text through a GradientText reference still reaches the Kicker's upper-casing, so
  // "ёлка" reads back as "ЁЛКА".
  static_cast<GradientText&>(kicker).setText("ёлка");  // the same through the base
  EXPECT_EQ(kicker.text(), "ЁЛКА");
  Shown shown(kicker, 200, 30);
  // A transparent background means only the text itself has opaque pixels, which is what textEnds
  // relies on.
  Picture pic(kicker, Color{0, 0, 0, 0});
  Ends e = textEnds(pic);
  // Blue at the start, magenta at the end: the gradient spans the text.
  EXPECT_LT(colorDistance(e.left, palette::accent), colorDistance(e.left, palette::magenta)) << e.left.css();
  EXPECT_LT(colorDistance(e.right, palette::magenta), colorDistance(e.right, palette::accent)) << e.right.css();
  // The red channel must rise by more than 0.2 from the first text pixel to the last.
  EXPECT_GT(e.right.r, e.left.r + 0.2);
}

TEST_F(UiTest, WordmarkScalesItsTextWithTheSize) {
  QvWordmark small(15), large(36);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.pack_start(small, false, false);
  box.pack_start(large, false, false);
  Shown shown(box, 400, 120);
  EXPECT_EQ(small.text(), "Quorvel");
  // Allocated widths scale with the size: 36 / 15 = 2.4, allowed to be off by 0.25 for font
  // metrics.
  double ratio = double(large.get_allocated_width()) / small.get_allocated_width();
  EXPECT_NEAR(ratio, 36.0 / 15.0, 0.25);
  // The font size is 0.82 × the given size, so 36 gives 29.52.
  EXPECT_DOUBLE_EQ(QvWordmark::style(36).size, 0.82 * 36);
  EXPECT_EQ(QvWordmark::style(36).family, "Unbounded");
}

// ------------------------------------------------------------------ IconChip

TEST_F(UiTest, IconChipTintsFillOutlineAndIcon) {
  IconChip chip(icons::close(), palette::success, 40);
  Shown shown(chip, 40, 40);
  Picture pic(chip, Color{0, 0, 0, 0});
  // Fill at 13 % inside, away from the icon and the outline.
  Color fill = pic.at(6, 20);
  EXPECT_TRUE(colorNear(fill, palette::success.withOpacity(0.13), 10));
  // The outline (1 px) is stronger than the fill.
  Color edge = pic.at(20, 0);
  EXPECT_GT(edge.a, fill.a + 0.05);
  // Rounded corner (radius 12) leaves the very corner empty.
  EXPECT_LT(pic.at(0, 0).a, 0.05);
  // The icon's stroke crosses the centre, in the full colour.
  EXPECT_TRUE(colorNear(pic.at(20, 20), palette::success, 30));
  // setColor re-tints the chip; a fresh Picture is taken, and the same fill point must now match
  // Danger at 13 %.
  chip.setColor(palette::danger);
  Picture again(chip, Color{0, 0, 0, 0});
  EXPECT_TRUE(colorNear(again.at(6, 20), palette::danger.withOpacity(0.13), 10));
}

// ---------------------------------------------------------- AuroraBackground

TEST_F(UiTest, AuroraBackgroundGlowsBehindItsChildAndFollowsTheTint) {
  AuroraBackground aurora(palette::accent);
  Gtk::Label label("Страница");
  aurora.setChild(label);
  Shown shown(aurora, 420, 640);
  Picture pic(aurora, palette::black);
  Color topCentre = pic.at(210, 40);
  Color middleLeft = pic.at(5, 420);
  // Points near the top centre, the left middle and the bottom-right corner of the 420 × 640 area
  // are sampled over a black canvas.
  Color bottomRight = pic.at(415, 635);
  // Plain Background where no glow reaches.
  EXPECT_TRUE(colorNear(middleLeft, palette::background, 2));
  // The top glow is the tint at up to 22 %.
  EXPECT_GT(topCentre.b, palette::background.b + 0.08);
  // At (210, 50) the colour must equal the tint at 22 % opacity composited over Background, within
  // 3.
  EXPECT_TRUE(colorNear(pic.at(210, 50), blend(palette::accent.withOpacity(0.22), palette::background), 3));
  // The bottom-right glow is violet.
  EXPECT_GT(bottomRight.r, palette::background.r + 0.03);
  EXPECT_GT(bottomRight.b, palette::background.b + 0.03);

  // setTint takes effect without animations switched on in this test, so the new tint is expected
  // in the very next Picture.
  aurora.setTint(palette::danger);
  EXPECT_EQ(aurora.tint(), palette::danger);
  Picture red(aurora, palette::black);
  EXPECT_TRUE(colorNear(red.at(210, 50), blend(palette::danger.withOpacity(0.22), palette::background), 3));
  // The violet glow does not change with the tint.
  EXPECT_TRUE(colorNear(red.at(415, 635), bottomRight, 1));
}

TEST_F(UiTest, AuroraTintCrossFadesOverFrames) {
  animations::setEnabled(true);
  AuroraBackground aurora(palette::accent);
  Shown shown(aurora, 420, 300);
  aurora.setTint(palette::success);
  Color start = blend(palette::accent.withOpacity(0.22), palette::background);
  Color end = blend(palette::success.withOpacity(0.22), palette::background);
  bool between = false;
  ASSERT_TRUE(test::spinUntil([&] {
    Picture pic(aurora, palette::black);
    Color c = pic.at(210, 50);
    // between is set once a frame is more than 4 away from both the starting and the final blend,
    // proving at least one intermediate frame was painted.
    if (colorDistance(c, start) > 4 && colorDistance(c, end) > 4) between = true;
    return colorDistance(c, end) <= 3;
  }));
  EXPECT_TRUE(between);
}

// ---------------------------------------------------------------------- Pill

TEST_F(UiTest, PillFillsAndOutlinesInItsTintAndPutsTheDotFirst) {
  struct Case {
    const char* name;
    PillShape shape;
    bool hasDot;
  };
  // All three shapes share the same tint and text; only the shapes listed with true place a dot in
  // front of the text.
  const Case cases[] = {
      {"status", metrics::statusPill, true},
      {"timeLeft", metrics::timeLeftPill, false},
      {"ping", metrics::pingPill, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pill pill(c.shape, palette::success, "22 дн.");
    Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
    box.set_margin_start(20);
    box.set_margin_top(20);
    box.pack_start(pill, false, false);
    Shown shown(box, 200, 60);
    EXPECT_EQ(pill.text(), "22 дн.");
    // A shape without a dot leaves the dot view unparented rather than hiding it inside the pill.
    EXPECT_EQ(pill.dotView().get_parent() != nullptr, c.hasDot);
    Picture pic(pill);
    int midY = pic.height() / 2;
    // Inside, right of the text: the tint at the fill opacity over the page.
    Color fill = pic.at(pic.width() - 3, midY);
    EXPECT_TRUE(colorNear(fill, blend(palette::success.withOpacity(c.shape.fillOpacity), palette::background), 3))
        << fill.css();
    if (c.hasDot) {
      GdkRectangle d = test::boundsIn(pill.dotView(), pill);
      // The dot starts exactly at the shape's horizontal padding and is as wide as the shape's dot
      // size, both truncated to int.
      EXPECT_EQ(d.x, int(c.shape.padX));
      EXPECT_EQ(d.width, int(c.shape.dot));
      EXPECT_TRUE(colorNear(pic.at(d.x + d.width / 2, d.y + d.height / 2), palette::success, 3));
    }
    // A new tint without animation shows at once.
    pill.setLook(palette::danger);
    settle();
    Picture after(pill);
    EXPECT_TRUE(colorNear(after.at(after.width() - 3, midY),
                          blend(palette::danger.withOpacity(c.shape.fillOpacity), palette::background), 3));
  }
}

// ----------------------------------------------------------------- GlassCard

TEST_F(UiTest, GlassCardPadsItsChildAndDrawsItsOutline) {
  // symmetric(16, 12) gives 16 px left and right and 12 px top and bottom, as the offsets checked
  // below show.
  GlassCard card(Insets::symmetric(16, 12), palette::danger.withOpacity(0.5));
  Gtk::Label label("Ошибка сети");
  card.setChild(label);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.set_margin_start(40);
  box.set_margin_end(40);
  box.set_margin_top(20);
  box.set_margin_bottom(50);
  box.pack_start(card, false, false);
  Shown shown(box, 400, 200);
  GdkRectangle c = test::boundsIn(card, box), l = test::boundsIn(label, box);
  // The label starts 16 px of padding plus the 1 px outline, that is 17 px, from the card's edge.
  EXPECT_EQ(l.x - c.x, 16 + 1);  // padding + 1 px outline
  EXPECT_EQ(l.y - c.y, 12 + 1);
  Picture pic(box);
  // The outline at the middle of the top edge: Danger at 50 % over the
  // card gradient.
  Color top = pic.at(c.x + c.width / 2, c.y);
  // Red must exceed blue by more than 0.15 where the Danger outline is drawn.
  EXPECT_GT(top.r, top.b + 0.15) << top.css();
  // The shadow darkens the page below the card.
  Color below = pic.at(c.x + c.width / 2, c.y + c.height + 14);
  // 14 px below the card, the shadow must lower the blue channel below the page's own value.
  EXPECT_LT(below.b, palette::background.b - 0.005) << below.css();
  // Default outline is Border.
  card.setOutline(palette::border);
  Picture plain(box);
  EXPECT_TRUE(colorNear(plain.at(c.x + c.width / 2, c.y), palette::border, 3));
}

// -------------------------------------------------------------------- QvLogo

TEST_F(UiTest, LogoKeepsItsProportionsAtEverySize) {
  // Sample the drawing at points given in hundredths of the width.
  struct Point {
    const char* what;
    double x, y;
  };
  const Point points[] = {
      {"tile corner (outside the radius)", 1, 1},
      {"tile", 8, 50},
      {"ring left (Success end)", 16.8, 50},
      {"ring right (Accent end)", 83.2, 50},
      {"bezel", 50, 25},
      {"face", 38, 60},
      {"power line", 50, 43},
      {"power arc bottom", 50, 62.8},
  };
  // Renders a fresh logo at the given square size and reads each point, scaled from hundredths and
  // truncated: at 300, (16.8, 50) becomes pixel (50, 150); at 100 it becomes (16, 50).
  auto sample = [&](double size) {
    QvLogo logo(size);
    Shown shown(logo, int(size), int(size));
    Picture pic(logo, Color{0, 0, 0, 0});
    std::vector<Color> out;
    for (const auto& p : points) out.push_back(pic.at(int(p.x * size / 100), int(p.y * size / 100)));
    return out;
  };
  auto big = sample(300);
  // Index 0 is the tile corner, outside the rounded radius, so it must be transparent.
  EXPECT_LT(big[0].a, 0.05);
  EXPECT_TRUE(colorNear(big[2], palette::success, 30)) << big[2].css();
  EXPECT_TRUE(colorNear(big[3], palette::accent, 30)) << big[3].css();
  // Indices 6 and 7, the power line and the bottom of the power arc, must be Success within 4,
  // tighter than the ring ends at 2 and 3.
  EXPECT_TRUE(colorNear(big[6], palette::success, 4)) << big[6].css();
  EXPECT_TRUE(colorNear(big[7], palette::success, 4)) << big[7].css();
  auto small = sample(100);
  // At a third of the size, every sample must stay within 24 of the 300 px colour, so the shapes
  // keep their places.
  for (size_t i = 0; i < big.size(); ++i)
    EXPECT_LE(colorDistance(small[i], big[i]), 24) << points[i].what << ": " << small[i].css() << " vs "
                                                   << big[i].css();
}

TEST_F(UiTest, GlowingLogoMayPaintBeyondItsSquare) {
  QvLogo logo(76, true);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.set_margin_top(60);
  box.set_margin_bottom(60);
  box.pack_start(logo, false, false);
  Shown shown(box, 300, 200);
  // The glow does not enlarge the allocation, which stays at 76.
  EXPECT_EQ(logo.get_allocated_width(), 76);
  GtkAllocation clip;
  // The clip rectangle covers what the widget may paint; it must extend more than 20 px beyond the
  // 76 px square.
  gtk_widget_get_clip(GTK_WIDGET(logo.gobj()), &clip);
  EXPECT_GT(clip.height, 76 + 20);
  Picture pic(box);
  GdkRectangle a = test::boundsIn(logo, box);
  // Violet glow below the square (offset 7.6, blur 30.4).
  Color below = pic.at(a.x + 38, a.y + 76 + 10);
  EXPECT_GT(below.r, palette::background.r + 0.02) << below.css();
  EXPECT_GT(below.b, palette::background.b + 0.02);
}

}  // namespace
}  // namespace quorvel
