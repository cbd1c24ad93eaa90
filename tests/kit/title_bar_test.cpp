// The window frame: title bar buttons, drag area, maximise state, status
// chip, edge resizing and the outline.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <memory>

#include "kit/window/title_bar.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::colorNear;
using test::findNamed;
using test::Picture;
using test::RecordingWindowControl;
using test::sendPointer;
using test::Shown;
using test::UiTest;
using Calls = std::vector<std::string>;

// A frame with a page, shown in a real window.
struct FrameFixture {
  explicit FrameFixture(RecordingWindowControl& wc, int width = 640, int height = 420)
      : frame(std::make_unique<DesktopFrame>(wc)) {
    page.set_hexpand(true);
    page.set_vexpand(true);
    frame->setChild(page);
    shown = std::make_unique<Shown>(*frame, width, height);
  }
  Gtk::Widget& part(const char* name) {
    Gtk::Widget* w = findNamed(*frame, name);
    EXPECT_NE(w, nullptr) << name;
    return *w;
  }
  Gtk::Label page{"Страница"};
  std::unique_ptr<DesktopFrame> frame;
  std::unique_ptr<Shown> shown;
};

TEST_F(UiTest, TitleBarLayoutMatchesTheDesign) {
  RecordingWindowControl wc;
  FrameFixture f(wc);
  EXPECT_EQ(f.part("title-bar").get_allocated_height(), 42);
  for (const char* b : {"minimize", "maximize", "close"}) {
    EXPECT_EQ(f.part(b).get_allocated_width(), 46) << b;
    EXPECT_EQ(f.part(b).get_allocated_height(), 42) << b;
  }
  // Buttons in order at the right end; the drag area takes the rest.
  GdkRectangle close = test::boundsIn(f.part("close"), *f.frame);
  GdkRectangle max = test::boundsIn(f.part("maximize"), *f.frame);
  GdkRectangle min = test::boundsIn(f.part("minimize"), *f.frame);
  EXPECT_EQ(close.x + close.width, 640);
  EXPECT_EQ(max.x + 46, close.x);
  EXPECT_EQ(min.x + 46, max.x);
  EXPECT_EQ(f.part("drag-area").get_allocated_width(), 640 - 3 * 46);
  // The page fills everything below the bar.
  GdkRectangle page = test::boundsIn(f.page, *f.frame);
  EXPECT_EQ(page.y, 42);
  EXPECT_EQ(page.height, 420 - 42);
}

TEST_F(UiTest, WindowButtonsCallTheWindowOperations) {
  RecordingWindowControl wc;
  FrameFixture f(wc);
  test::clickCentre(f.part("minimize"));
  test::clickCentre(f.part("maximize"));
  EXPECT_TRUE(wc.maximized);
  // The bar learned the new state from the notification: now it restores.
  test::clickCentre(f.part("maximize"));
  EXPECT_FALSE(wc.maximized);
  test::clickCentre(f.part("close"));
  EXPECT_EQ(wc.actions(), (Calls{"minimize", "maximize", "restore", "close"}));
}

TEST_F(UiTest, WindowButtonActsOnlyOnAPressAndReleaseOverIt) {
  RecordingWindowControl wc;
  FrameFixture f(wc);
  Gtk::Widget& close = f.part("close");
  // Pressed, then released after leaving the button: no close.
  sendPointer(close, GDK_BUTTON_PRESS, 23, 21);
  sendPointer(close, GDK_BUTTON_RELEASE, -30, 21);
  // The right button does nothing either.
  sendPointer(close, GDK_BUTTON_PRESS, 23, 21, 3);
  sendPointer(close, GDK_BUTTON_RELEASE, 23, 21, 3);
  EXPECT_TRUE(wc.actions().empty()) << wc.actions().front();
}

TEST_F(UiTest, MaximiseStateComesFromTheWindowAndItsNotifications) {
  RecordingWindowControl wc;
  wc.maximized = true;  // e.g. restored maximised by the desktop
  FrameFixture f(wc);
  Gtk::Widget& max = f.part("maximize");
  Picture restoreIcon(max);
  test::clickCentre(max);
  EXPECT_EQ(wc.actions(), (Calls{"restore"}));
  // The desktop maximises the window by its own means.
  wc.setMaximized(true);
  Picture again(max);
  test::clickCentre(max);
  EXPECT_EQ(wc.actions(), (Calls{"restore", "restore"}));
  // The icon differs between the two states (two squares vs one).
  wc.setMaximized(false);
  Picture maximizeIcon(max);
  int differing = 0;
  for (int y = 0; y < 42; ++y)
    for (int x = 0; x < 46; ++x)
      if (test::colorDistance(restoreIcon.at(x, y), maximizeIcon.at(x, y)) > 40) ++differing;
  EXPECT_GT(differing, 10);
  for (int y = 0; y < 42; ++y)
    for (int x = 0; x < 46; ++x) ASSERT_TRUE(colorNear(restoreIcon.at(x, y), again.at(x, y), 0));
}

// Screen readers announce the window buttons by name; the middle one says
// what it will do in the current maximise state.
TEST_F(UiTest, WindowButtonsHaveRussianAccessibleNamesThatFollowTheMaximiseState) {
  RecordingWindowControl wc;
  FrameFixture f(wc);
  auto named = [&](const char* part) { return f.part(part).get_accessible()->get_name(); };
  for (auto [part, name] : {std::pair{"minimize", "Свернуть"}, {"maximize", "Развернуть"}, {"close", "Закрыть"}}) {
    EXPECT_EQ(named(part), name) << part;
    EXPECT_EQ(f.part(part).get_accessible()->get_role(), Atk::ROLE_PUSH_BUTTON) << part;
  }
  wc.setMaximized(true);
  EXPECT_EQ(named("maximize"), "Восстановить");
  wc.setMaximized(false);
  EXPECT_EQ(named("maximize"), "Развернуть");
}

// Keyboard and screen reader: Tab reaches the buttons, Enter and Space
// press them, and each offers the action "click" that a screen reader uses.
TEST_F(UiTest, WindowButtonsWorkFromTheKeyboardAndTheirAccessibleAction) {
  RecordingWindowControl wc;
  FrameFixture f(wc);
  ASSERT_TRUE(test::activate(f.shown->window));
  for (const char* b : {"minimize", "maximize", "close"}) {
    Gtk::Widget& button = f.part(b);
    EXPECT_TRUE(button.get_can_focus()) << b;
    AtkObject* acc = button.get_accessible()->gobj();
    ASSERT_TRUE(ATK_IS_ACTION(acc)) << b;
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(acc)), 1) << b;
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(acc), 0), "click") << b;
    // GTK asks for the accessible object again and again; no reference piles up.
    int refs = G_OBJECT(acc)->ref_count;
    for (int i = 0; i < 3; ++i) gtk_widget_get_accessible(button.gobj());
    EXPECT_EQ(int(G_OBJECT(acc)->ref_count), refs) << b;
  }
  // Tab from nothing: the first button, then the next ones in order.
  f.shown->window.unset_focus();
  std::vector<std::string> reached;
  for (int i = 0; i < 3; ++i) {
    test::sendKey(f.shown->window, GDK_KEY_Tab);
    Gtk::Widget* focus = f.shown->window.get_focus();
    reached.push_back(focus ? focus->get_name().raw() : "");
  }
  EXPECT_EQ(reached, (std::vector<std::string>{"minimize", "maximize", "close"}));
  test::sendKey(f.shown->window, GDK_KEY_Return);
  f.part("minimize").grab_focus();
  test::sendKey(f.shown->window, GDK_KEY_space);
  EXPECT_EQ(wc.actions(), (Calls{"close", "minimize"}));
  atk_action_do_action(ATK_ACTION(f.part("maximize").get_accessible()->gobj()), 0);
  test::settle();
  EXPECT_EQ(wc.actions(), (Calls{"close", "minimize", "maximize"}));
}

TEST_F(UiTest, NotificationsAfterTheBarIsGoneAreIgnored) {
  RecordingWindowControl wc;
  {
    FrameFixture f(wc);
    ASSERT_EQ(wc.handlers.size(), 1u);
  }
  wc.setMaximized(true);  // must not touch the destroyed bar
  wc.setMaximized(false);
  SUCCEED();
}

TEST_F(UiTest, DoubleClickOnTheDragAreaMaximisesOrRestores) {
  RecordingWindowControl wc;
  FrameFixture f(wc);
  Gtk::Widget& drag = f.part("drag-area");
  // On the chip: clicks go through what the drag area holds.
  GdkRectangle chip = test::boundsIn(f.part("status-chip"), drag);
  auto doubleClick = [&](double x, double y) {
    sendPointer(drag, GDK_BUTTON_PRESS, x, y);
    sendPointer(drag, GDK_BUTTON_RELEASE, x, y);
    sendPointer(drag, GDK_BUTTON_PRESS, x, y);
    sendPointer(drag, GDK_2BUTTON_PRESS, x, y);
    sendPointer(drag, GDK_BUTTON_RELEASE, x, y);
  };
  doubleClick(chip.x + chip.width / 2.0, 21);
  EXPECT_EQ(wc.actions(), (Calls{"maximize"}));
  doubleClick(300, 21);  // empty space
  EXPECT_EQ(wc.actions(), (Calls{"maximize", "restore"}));
  // It asks the window, not its own state: maximised elsewhere, restored here.
  wc.maximized = true;
  doubleClick(20, 21);  // on the logo
  EXPECT_EQ(wc.actions(), (Calls{"maximize", "restore", "restore"}));
}

TEST_F(UiTest, DraggingTheDragAreaStartsAWindowMoveFromThePressPoint) {
  RecordingWindowControl wc;
  FrameFixture f(wc);
  Gtk::Widget& drag = f.part("drag-area");
  // A single click moves nothing.
  test::click(drag, 200, 20);
  EXPECT_TRUE(wc.drags.empty());
  // Movement within the drag threshold is still a click.
  sendPointer(drag, GDK_BUTTON_PRESS, 200, 20);
  sendPointer(drag, GDK_MOTION_NOTIFY, 202, 21, 0, GDK_BUTTON1_MASK);
  EXPECT_TRUE(wc.drags.empty());
  sendPointer(drag, GDK_MOTION_NOTIFY, 240, 30, 0, GDK_BUTTON1_MASK);
  ASSERT_EQ(wc.drags.size(), 1u);
  EXPECT_EQ(wc.drags[0].what, "move");
  EXPECT_EQ(wc.drags[0].button, 1);
  int rx = 0, ry = 0;
  drag.get_window()->get_origin(rx, ry);
  int dx = 0, dy = 0;
  drag.translate_coordinates(*f.shown->window.get_child(), 200, 20, dx, dy);
  // Window origin plus the press point in window coordinates.
  EXPECT_EQ(wc.drags[0].x, rx + dx);
  EXPECT_EQ(wc.drags[0].y, ry + dy);
  // One move per press.
  sendPointer(drag, GDK_MOTION_NOTIFY, 280, 30, 0, GDK_BUTTON1_MASK);
  sendPointer(drag, GDK_BUTTON_RELEASE, 280, 30);
  EXPECT_EQ(wc.drags.size(), 1u);
  EXPECT_EQ(wc.actions(), (Calls{"startMove"}));
}

TEST_F(UiTest, HoveringAWindowButtonChangesItsLook) {
  RecordingWindowControl wc;
  FrameFixture f(wc);
  struct Case {
    const char* name;
    Color hoverBackground;
  };
  for (const Case& c : {Case{"close", Color::argb(0xFFE5484D)}, Case{"minimize", palette::raisedSurface},
                        Case{"maximize", palette::raisedSurface}}) {
    Gtk::Widget& b = f.part(c.name);
    Color marker = Color::argb(0xFF102030);
    Picture idle(b, marker);
    EXPECT_TRUE(colorNear(idle.at(3, 3), marker, 0)) << c.name << ": transparent when idle";
    sendPointer(b, GDK_ENTER_NOTIFY, 10, 10);
    Picture hovered(b, marker);
    EXPECT_TRUE(colorNear(hovered.at(3, 3), c.hoverBackground, 1)) << c.name;
    sendPointer(b, GDK_LEAVE_NOTIFY, -5, 10);
    Picture left(b, marker);
    EXPECT_TRUE(colorNear(left.at(3, 3), marker, 0)) << c.name;
  }
}

TEST_F(UiTest, WindowButtonHoverAnimatesOverFrames) {
  animations::setEnabled(true);
  RecordingWindowControl wc;
  FrameFixture f(wc);
  Gtk::Widget& close = f.part("close");
  Color marker = palette::black;
  sendPointer(close, GDK_ENTER_NOTIFY, 10, 10);
  bool between = false;
  ASSERT_TRUE(test::spinUntil([&] {
    Color c = Picture(close, marker).at(3, 3);
    if (test::colorDistance(c, marker) > 8 && test::colorDistance(c, Color::argb(0xFFE5484D)) > 8) between = true;
    return colorNear(c, Color::argb(0xFFE5484D), 1);
  }));
  EXPECT_TRUE(between);
}

// ----------------------------------------------------------------- Status chip

TEST_F(UiTest, StatusChipTable) {
  // The looks of the four connection statuses (the shell's statusChipLook,
  // tests/shell/status_look_test.cpp).
  const StatusChipLook rows[] = {
      {palette::success, "Защищено", palette::success, true},
      {palette::warning, "Подключение…", palette::warning, false},
      {palette::danger, "Ошибка", palette::danger, false},
      {palette::dimText, "Не подключено", palette::mutedText, false},
  };
  RecordingWindowControl wc;
  FrameFixture f(wc);
  auto& chip = f.part("status-chip");
  auto* label = dynamic_cast<Gtk::Label*>(&f.part("status-chip-text"));
  ASSERT_NE(label, nullptr);
  // Before any status: disconnected.
  EXPECT_EQ(label->get_text(), "Не подключено");

  StatusChipLook idle = idleChipLook();
  EXPECT_EQ(idle.color, palette::dimText);
  EXPECT_STREQ(idle.text, "Не подключено");
  EXPECT_EQ(idle.textColor, palette::mutedText);
  EXPECT_FALSE(idle.glow);

  for (const StatusChipLook& r : rows) {
    SCOPED_TRACE(r.text);
    f.frame->setStatus(r);
    test::settle();
    EXPECT_EQ(label->get_text(), r.text);
    Picture pic(chip);
    // Pill fill: the colour at 10 % over the bar.
    int midY = pic.height() / 2;
    Color fill = pic.at(pic.width() - 4, midY);
    EXPECT_TRUE(colorNear(fill, test::blend(r.color.withOpacity(0.10), palette::background), 3)) << fill.css();
    // The 7 × 7 dot sits 9 from the left edge, in the full colour.
    EXPECT_TRUE(colorNear(pic.at(9 + 3, midY), r.color, 3)) << pic.at(12, midY).css();
    // Only the connected dot glows: just beside it the pill is lit up.
    Color beside = pic.at(9 + 7 + 1, midY);
    if (r.glow) {
      EXPECT_GT(test::colorDistance(beside, fill), 10) << beside.css();
    } else {
      EXPECT_LE(test::colorDistance(beside, fill), 4) << beside.css();
    }
    // The text colour is carried by the label's attributes.
    PangoAttrList* attrs = gtk_label_get_attributes(label->gobj());
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    auto* fg = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND));
    ASSERT_NE(fg, nullptr);
    EXPECT_EQ(fg->color.red >> 8, int(std::lround(r.textColor.r * 255)));
    EXPECT_EQ(fg->color.blue >> 8, int(std::lround(r.textColor.b * 255)));
    pango_attr_iterator_destroy(it);
  }
}

TEST_F(UiTest, StatusChipFillCrossFadesButTheTextChangesAtOnce) {
  animations::setEnabled(true);
  RecordingWindowControl wc;
  FrameFixture f(wc);
  auto& chip = f.part("status-chip");
  auto* label = dynamic_cast<Gtk::Label*>(&f.part("status-chip-text"));
  Color bar = palette::background;  // what the chip's picture is painted over
  f.frame->setStatus({palette::success, "Защищено", palette::success, true});
  EXPECT_EQ(label->get_text(), "Защищено");
  // Let the new text be laid out before drawing.
  ASSERT_TRUE(test::spinUntil([&] { return !gtk_widget_get_realized(chip.gobj()) || chip.get_allocated_width() > 0; }));
  test::spinFor(20);
  Color target = test::blend(palette::success.withOpacity(0.10), bar);
  Color start = test::blend(palette::dimText.withOpacity(0.10), bar);
  bool between = false;
  ASSERT_TRUE(test::spinUntil([&] {
    Picture pic(chip);
    Color c = pic.at(pic.width() - 4, pic.height() / 2);
    if (test::colorDistance(c, start) > 1 && test::colorDistance(c, target) > 1) between = true;
    return colorNear(c, target, 1);
  }));
  EXPECT_TRUE(between);
}

// ------------------------------------------------------------- Frame and edges

TEST_F(UiTest, EdgeTableCoversEveryBorderSixPixelsDeep) {
  struct Case {
    double x, y;
    std::optional<WindowEdge> edge;
  };
  const double w = 800, h = 600;
  const Case cases[] = {
      {400, 0, WindowEdge::north},      {400, 5.9, WindowEdge::north},  {400, 6, std::nullopt},
      {400, 599, WindowEdge::south},    {400, 594, WindowEdge::south},  {400, 593.9, std::nullopt},
      {0, 300, WindowEdge::west},       {5, 300, WindowEdge::west},     {6, 300, std::nullopt},
      {799, 300, WindowEdge::east},     {794, 300, WindowEdge::east},   {793, 300, std::nullopt},
      {2, 2, WindowEdge::northWest},    {797, 2, WindowEdge::northEast}, {2, 597, WindowEdge::southWest},
      {797, 597, WindowEdge::southEast}, {400, 300, std::nullopt},      {-1, 300, std::nullopt},
      {400, 600, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = DesktopFrame::edgeAt(c.x, c.y, w, h);
    EXPECT_EQ(got, c.edge) << c.x << "," << c.y;
  }
}

TEST_F(UiTest, PressingNearAnEdgeResizesEvenOverTheTitleBarButtons) {
  RecordingWindowControl wc;
  FrameFixture f(wc, 640, 420);
  struct Case {
    const char* target;  // the widget the pointer is over
    double x, y;         // in frame coordinates
    const char* edge;    // nullptr: no resize
  };
  const Case cases[] = {
      {nullptr, 2, 200, "west"},        {nullptr, 637, 200, "east"},     {nullptr, 320, 417, "south"},
      {"drag-area", 300, 2, "north"},   {"close", 638, 1, "northEast"},  {nullptr, 1, 418, "southWest"},
      {nullptr, 320, 200, nullptr},     {"drag-area", 300, 20, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.x)) + "," + std::to_string(int(c.y)));
    wc.calls.clear();
    wc.drags.clear();
    Gtk::Widget& target = c.target ? f.part(c.target) : static_cast<Gtk::Widget&>(*f.frame);
    int tx = 0, ty = 0;
    f.frame->translate_coordinates(target, int(c.x), int(c.y), tx, ty);
    sendPointer(target, GDK_BUTTON_PRESS, tx, ty);
    sendPointer(target, GDK_BUTTON_RELEASE, tx, ty);
    if (c.edge) {
      ASSERT_EQ(wc.drags.size(), 1u);
      EXPECT_EQ(wc.drags[0].what, c.edge);
      EXPECT_EQ(wc.actions(), (Calls{"startResize"}));
    } else {
      EXPECT_TRUE(wc.drags.empty());
    }
  }
}

TEST_F(UiTest, FrameDrawsItsOutlineOverThePage) {
  RecordingWindowControl wc;
  DesktopFrame frame(wc);
  // A page that paints itself white all over, edges included.
  Gtk::DrawingArea page;
  page.set_hexpand(true);
  page.set_vexpand(true);
  page.signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    return true;
  });
  frame.setChild(page);
  Shown shown(frame, 500, 200);
  ASSERT_EQ(frame.get_allocated_width(), 500);
  Picture pic(frame);
  Color outline = test::blend(palette::strongBorder.withOpacity(0.7), palette::white);
  EXPECT_TRUE(colorNear(pic.at(0, 120), outline, 2)) << pic.at(0, 120).css();
  EXPECT_TRUE(colorNear(pic.at(499, 120), outline, 2));
  EXPECT_TRUE(colorNear(pic.at(150, 199), outline, 2));
  EXPECT_TRUE(colorNear(pic.at(1, 120), palette::white, 0));
  // The title bar: Field fill at the top, Background at the bottom, a Border
  // line along its bottom edge.
  EXPECT_TRUE(colorNear(pic.at(150, 1), palette::fieldFill, 3)) << pic.at(150, 1).css();
  EXPECT_TRUE(colorNear(pic.at(500 - 3 * 46 - 10, 40), palette::background, 3)) << pic.at(150, 40).css();
  EXPECT_TRUE(colorNear(pic.at(150, 41), palette::border, 2)) << pic.at(150, 41).css();
}

}  // namespace
}  // namespace quorvel
