// The theme really styles GTK's own widgets, and an idle window asks for no
// frames: animations tick only while they run.
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>

#include "kit/widgets/flag_icon.h"
#include "kit/window/title_bar.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/logo.h"
#include "kit/widgets/ping_badge.h"
#include "kit/widgets/spinner.h"
#include "kit/widgets/wordmark.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::colorNear;
using test::Picture;
using test::Shown;
using test::UiTest;

TEST_F(UiTest, ThemeStylesTextFieldsAndSwitches) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 20);
  box.set_margin_start(10);
  box.set_margin_end(10);
  box.set_margin_top(10);
  Gtk::Entry entry, other;
  Gtk::Switch on, off;
  on.set_active(true);
  on.set_halign(Gtk::ALIGN_START);
  off.set_halign(Gtk::ALIGN_START);
  box.pack_start(entry, false, false);
  box.pack_start(other, false, false);
  box.pack_start(on, false, false);
  box.pack_start(off, false, false);
  Shown shown(box, 300, 260);
  // Xvfb has no window manager to activate the window; set the state that
  // focus gives directly.
  other.set_state_flags(Gtk::STATE_FLAG_FOCUSED, false);
  test::settle();

  // Inner spacing 17 vertical around one line of text.
  EXPECT_GE(entry.get_allocated_height(), 17 * 2 + 2 + 10);
  Picture pic(box);
  GdkRectangle e = test::boundsIn(entry, box), f = test::boundsIn(other, box);
  // Filled with Field fill; 1 px Border outline; corner radius 14 leaves the
  // corner pixel to the page.
  EXPECT_TRUE(colorNear(pic.at(e.x + 8, e.y + e.height / 2), palette::fieldFill, 2));
  EXPECT_TRUE(colorNear(pic.at(e.x + e.width / 2, e.y), palette::border, 3));
  EXPECT_TRUE(colorNear(pic.at(e.x, e.y), palette::background, 3));
  // The focused field's outline is Accent.
  Color focused = pic.at(f.x + f.width / 2, f.y);
  EXPECT_GT(focused.b, 0.8) << focused.css();
  // Switch tracks: Accent when on, Switch track off when off; white thumb.
  GdkRectangle s1 = test::boundsIn(on, box), s0 = test::boundsIn(off, box);
  EXPECT_TRUE(colorNear(pic.at(s1.x + 8, s1.y + s1.height / 2), palette::accent, 3))
      << pic.at(s1.x + 8, s1.y + s1.height / 2).css();
  EXPECT_TRUE(colorNear(pic.at(s0.x + s0.width - 8, s0.y + s0.height / 2), palette::switchTrackOff, 3))
      << pic.at(s0.x + s0.width - 8, s0.y + s0.height / 2).css();
  EXPECT_TRUE(colorNear(pic.at(s1.x + s1.width - s1.height / 2, s1.y + s1.height / 2), palette::white, 3));
}

// Counts the frames the window's clock runs while idle.
int framesDuring(Gtk::Widget& widget, unsigned ms) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  int frames = 0;
  gulong id = g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](int* n) { ++*n; }), &frames);
  test::spinFor(ms);
  g_signal_handler_disconnect(clock, id);
  return frames;
}

// True once the clock has run a frame (waits up to 5 s).
bool framesRun(Gtk::Widget& widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  int frames = 0;
  gulong id = g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](int* n) { ++*n; }), &frames);
  bool ran = test::spinUntil([&] { return frames > 0; }, 5000);
  g_signal_handler_disconnect(clock, id);
  return ran;
}

// True once a whole 300 ms pass without a frame (a finishing animation may
// still need a few frames on a loaded machine; one that never ends fails).
bool comesToRest(Gtk::Widget& widget) {
  for (int attempt = 0; attempt < 10; ++attempt)
    if (framesDuring(widget, 300) == 0) return true;
  return false;
}

TEST_F(UiTest, AnIdleWindowRequestsNoFrames) {
  animations::setEnabled(true);
  test::RecordingWindowControl wc;
  DesktopFrame frame(wc);
  AuroraBackground aurora;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 10);
  GradientButton button("Продлить подписку", [] {});
  IconChip chip(icons::power(), palette::violet, 34);
  QvLogo logo(76, true);
  Kicker kicker("Сервер");
  FlagIcon flag("🇩🇪", 22);
  PingBadge ping(42, false);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&logo, &kicker, &button, &chip, &flag, &ping})
    column.pack_start(*w, false, false);
  aurora.setChild(column);
  frame.setChild(aurora);
  frame.setStatus({palette::success, "Защищено", palette::success, true});
  Shown shown(frame, 480, 640);
  // Once the status fade has finished, nothing asks for frames.
  EXPECT_TRUE(comesToRest(frame));

  // A busy button's spinner turns: frames run while it shows, all along...
  button.setBusy(true);
  EXPECT_TRUE(framesRun(frame));
  test::spinFor(400);
  EXPECT_GT(framesDuring(frame, 300), 0);
  // ...and stop once it is gone and the fade back has ended.
  button.setBusy(false);
  EXPECT_TRUE(comesToRest(frame));

  // A tint change runs for its 800 ms and then rests.
  aurora.setTint(palette::success);
  EXPECT_TRUE(framesRun(frame));
  EXPECT_TRUE(comesToRest(frame));
}

TEST_F(UiTest, PointerNearAnEdgeShowsAResizeCursor) {
  test::RecordingWindowControl wc;
  DesktopFrame frame(wc);
  Gtk::Label page("Страница");
  frame.setChild(page);
  Shown shown(frame, 500, 300);
  GdkWindow* win = gtk_widget_get_window(GTK_WIDGET(frame.gobj()));
  test::sendPointer(frame, GDK_MOTION_NOTIFY, 2, 150);
  GdkCursor* west = gdk_window_get_cursor(win);
  ASSERT_NE(west, nullptr);
  test::sendPointer(frame, GDK_MOTION_NOTIFY, 250, 150);
  EXPECT_EQ(gdk_window_get_cursor(win), nullptr);
  test::sendPointer(frame, GDK_MOTION_NOTIFY, 498, 298);
  EXPECT_NE(gdk_window_get_cursor(win), nullptr);
}

}  // namespace
}  // namespace quorvel
