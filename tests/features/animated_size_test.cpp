// The card that changes height with its contents: animated while shown and
// animations are on, at once otherwise; the child is clipped, never squeezed.
#include "kit/widgets/animated_size.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::settle;
using test::spinUntil;

// Fixture that builds a column of two fixed-height labels inside a 250-ms AnimatedSize, with only
// the first label showing at the start. TearDown resets the outer widgets before their children;
// members are destroyed in reverse declaration order, so without it the labels would go first
// while still packed.
class AnimatedSizeTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    lineLabel = std::make_unique<Gtk::Label>("one");
    extraLabel = std::make_unique<Gtk::Label>("two");
    box = std::make_unique<AnimatedSize>(250);
    column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // The heights add up to the two targets: 40 px with only the line showing, and 40 + 120 = 160
    // px once the extra label shows.
    line().set_size_request(100, 40);
    extra().set_size_request(100, 120);
    column->pack_start(line(), false, false);
    column->pack_start(extra(), false, false);
    // This keeps a show_all on the surrounding tree from showing the extra label, so every test
    // starts at 40 px.
    extra().set_no_show_all(true);
    box->add(*column);
    // Aligned to the start, the box gets only the height it asks for and not the window's 400 px,
    // so its allocated height shows the animated value.
    box->set_valign(Gtk::ALIGN_START);
  }
  void TearDown() override {
    box.reset();
    column.reset();
    lineLabel.reset();
    extraLabel.reset();
    UiTest::TearDown();
  }

  std::unique_ptr<AnimatedSize> box;
  std::unique_ptr<Gtk::Box> column;
  std::unique_ptr<Gtk::Label> lineLabel, extraLabel;
  Gtk::Label& line() { return *lineLabel; }
  Gtk::Label& extra() { return *extraLabel; }
};

// Animations are not switched on here, so one settle after showing the label is enough to reach
// 160 px.
TEST_F(AnimatedSizeTest, FollowsTheChildAtOnceWithoutAnimations) {
  test::Shown shown(*box, 300, 400);
  EXPECT_EQ(box->get_allocated_height(), 40);
  extra().show();
  settle();
  EXPECT_FALSE(box->animating());
  EXPECT_EQ(box->get_allocated_height(), 160);
}

TEST_F(AnimatedSizeTest, GrowsAndShrinksOverTimeWhenShown) {
  animations::setEnabled(true);
  test::Shown shown(*box, 300, 400);
  ASSERT_EQ(box->get_allocated_height(), 40);

  extra().show();
  // The next measurement starts from the old height, not the new one.
  std::vector<int> heights;
  // Samples the allocated height on each spin until the animation has stopped at the target
  // height, allowing up to 5000 ms.
  ASSERT_TRUE(spinUntil(
      [&] {
        heights.push_back(box->get_allocated_height());
        return !box->animating() && box->get_allocated_height() == 160;
      },
      5000));
  // At least two samples are needed before the first one can show a height between the two end
  // values.
  ASSERT_GE(heights.size(), 2u);
  EXPECT_LT(heights.front(), 160) << "the height moves, it does not jump";
  for (size_t i = 1; i < heights.size(); ++i) EXPECT_GE(heights[i], heights[i - 1]);
  // The child keeps its full height while the box is smaller.
  EXPECT_EQ(column->get_allocated_height(), 160);

  // Hiding the label reverses the process: the height must never rise on its way back to 40 px.
  extra().hide();
  heights.clear();
  ASSERT_TRUE(spinUntil(
      [&] {
        heights.push_back(box->get_allocated_height());
        return !box->animating() && box->get_allocated_height() == 40;
      },
      5000));
  for (size_t i = 1; i < heights.size(); ++i) EXPECT_LE(heights[i], heights[i - 1]);
}

// Eighty wrapped words would ask for far more than 400 px of natural width; the cap holds the
// request at 400, and wrapping lets the minimum fall below it.
TEST(CappedColumn, AsksForNoMoreThanItsCap) {
  test::ensureGtk();
  CappedColumn column(400);
  std::string words;
  for (int i = 0; i < 80; ++i) words += "слово ";
  Gtk::Label wide(words);
  wide.set_line_wrap(true);
  column.pack_start(wide, false, false);
  wide.show();
  column.show();
  int minimum = 0, natural = 0;
  column.get_preferred_width(minimum, natural);
  EXPECT_EQ(natural, 400);
  EXPECT_LT(minimum, 400);
}

}  // namespace
}  // namespace quorvel
