// The connect ring's press rules and its pulse, driven through real pointer
// events on a shown ring and through its pointer entry points.
#include "features/home/connect_ring.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::sendPointer;
using test::settle;
using test::spinUntil;

class ConnectRingTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    made = std::make_unique<ConnectRing>([this] { ++toggles; }, [this] { ++clicks; });
    made->setClock([this] { return now; });
  }
  void TearDown() override {
    made.reset();
    UiTest::TearDown();
  }

  int toggles = 0;
  int clicks = 0;
  std::int64_t now = 1000;
  std::unique_ptr<ConnectRing> made;
  ConnectRing& ring() { return *made; }
};

TEST_F(ConnectRingTest, PressAndReleaseInPlaceTogglesOnceWithAClick) {
  test::Shown shown(ring(), 400, 400);
  sendPointer(ring(), GDK_BUTTON_PRESS, 115, 115);
  EXPECT_TRUE(ring().pressed());
  EXPECT_EQ(clicks, 1) << "the press plays the click";
  EXPECT_EQ(toggles, 0) << "nothing happens before the release";
  sendPointer(ring(), GDK_MOTION_NOTIFY, 130, 135);  // 25 px away: still in place
  now += 200;
  sendPointer(ring(), GDK_BUTTON_RELEASE, 130, 135);
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(ring().pressed());
}

// The keyboard and a screen reader press it too: Enter, Space and the
// accessible action each toggle once, with the click and the pressed look.
TEST_F(ConnectRingTest, KeyboardAndAccessibleActionToggleLikeAClick) {
  test::Shown shown(ring(), 400, 400);
  ASSERT_TRUE(test::activate(shown.window));
  ASSERT_TRUE(ring().get_can_focus());
  ring().grab_focus();
  ASSERT_TRUE(ring().is_focus());
  test::sendKey(shown.window, GDK_KEY_Return);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(ring().pressed()) << "the pressed look stays for its minimum";
  now += 200;
  ASSERT_TRUE(spinUntil([&] { return !ring().pressed(); }, 2000));
  test::sendKey(shown.window, GDK_KEY_space);
  EXPECT_EQ(toggles, 2);
  now += 200;
  ASSERT_TRUE(spinUntil([&] { return !ring().pressed(); }, 2000));
  AtkObject* acc = ring().get_accessible()->gobj();
  ASSERT_TRUE(ATK_IS_ACTION(acc));
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(acc), 0));
  settle();
  EXPECT_EQ(toggles, 3);
  EXPECT_EQ(clicks, 3);
}

TEST_F(ConnectRingTest, DraggingFartherThan30PixelsCancels) {
  test::Shown shown(ring(), 400, 400);
  struct Case {
    double dx, dy;
    int toggles;
  } cases[] = {
      {30, 0, 1},    // exactly 30: still a press
      {18, 24, 1},   // 30 straight-line
      {31, 0, 0},
      {22, 22, 0},   // 31.1 straight-line
      {0, -60, 0},
  };
  for (const auto& c : cases) {
    toggles = 0;
    now += 1000;
    sendPointer(ring(), GDK_BUTTON_PRESS, 100, 100);
    sendPointer(ring(), GDK_MOTION_NOTIFY, 100 + c.dx, 100 + c.dy);
    // Coming back does not revive a cancelled press.
    sendPointer(ring(), GDK_MOTION_NOTIFY, 100, 100);
    now += 200;
    sendPointer(ring(), GDK_BUTTON_RELEASE, 100, 100);
    EXPECT_EQ(toggles, c.toggles) << "moved " << c.dx << ", " << c.dy;
    ASSERT_TRUE(spinUntil([&] { return !ring().pressed(); }, 2000));
  }
}

TEST_F(ConnectRingTest, AQuickClickKeepsThePressedLookForTheMinimum) {
  // Released 40 ms after the press: toggles at once, looks pressed on.
  ring().pointerDown(50, 50);
  now += 40;
  ring().pointerUp();
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(ring().pressed()) << "the pressed look stays for 120 ms";
  // A second release in that time does not toggle again.
  ring().pointerUp();
  EXPECT_EQ(toggles, 1);
  ASSERT_TRUE(spinUntil([&] { return !ring().pressed(); }, 2000));

  // Released after 150 ms: the look goes at once.
  now += 1000;
  ring().pointerDown(50, 50);
  now += 150;
  ring().pointerUp();
  EXPECT_FALSE(ring().pressed());
  EXPECT_EQ(toggles, 2);
}

TEST_F(ConnectRingTest, CancelReleasesWithoutToggling) {
  ring().pointerDown(10, 10);
  now += 500;
  ring().pointerCancel();
  EXPECT_FALSE(ring().pressed());
  ring().pointerUp();
  EXPECT_EQ(toggles, 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ConnectRingTest, PressesActTheSameInEveryStatus) {
  // No disabled state: a press while connecting cancels through the toggle.
  for (VpnStatus s : {VpnStatus::disconnected, VpnStatus::connecting, VpnStatus::connected, VpnStatus::error}) {
    ring().setStatus(s, palette::accent);
    now += 1000;
    ring().pointerDown(100, 100);
    now += 130;
    ring().pointerUp();
  }
  EXPECT_EQ(toggles, 4);
}

TEST_F(ConnectRingTest, PulseRunsOnlyWhileConnectedOrConnecting) {
  animations::setEnabled(true);
  test::Shown shown(ring(), 400, 400);
  ring().setStatus(VpnStatus::disconnected, palette::accent);
  EXPECT_FALSE(ring().pulsing());
  ring().setStatus(VpnStatus::connecting, palette::warning);
  EXPECT_TRUE(ring().pulsing());
  ASSERT_TRUE(spinUntil([&] { return ring().pulseValue() > 0; }, 3000)) << "driven by the frame clock";
  ring().setStatus(VpnStatus::connected, palette::success);
  EXPECT_TRUE(ring().pulsing());
  ring().setStatus(VpnStatus::error, palette::danger);
  EXPECT_FALSE(ring().pulsing());
  EXPECT_EQ(ring().pulseValue(), 0) << "stopped and reset";
  ring().setStatus(VpnStatus::disconnected, palette::accent);
  EXPECT_FALSE(ring().pulsing());
}

TEST_F(ConnectRingTest, DrawsTheStatusColourOnItsOuterRing) {
  test::Shown shown(ring(), 400, 400);
  for (auto [s, c] : {std::pair{VpnStatus::disconnected, palette::accent}, std::pair{VpnStatus::error, palette::danger},
                      std::pair{VpnStatus::connected, palette::success}}) {
    ring().setStatus(s, c);
    settle();
    test::Picture pic(ring());
    // The left end of the 3 px outer ring (diameter 192) is the status colour.
    int cx = ring().get_allocated_width() / 2, cy = ring().get_allocated_height() / 2;
    int x = cx - 96 + 1, y = cy;
    EXPECT_TRUE(test::colorNear(pic.at(x, y), c, 40)) << "status " << int(s);
  }
}

}  // namespace
}  // namespace quorvel
