// The guided tour's view: placement, the hole, steps and their anchors.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "kit/overlay/tour_view.h"
#include "kit/widgets/label_style.h"
#include "runtime/async.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::colorNear;
using test::findNamed;
using test::Picture;
using test::settle;
using test::Shown;
using test::spinUntil;
using test::UiTest;

TEST(TourPlacement, CardGoesBelowAboveTheSplitAndAboveFromItOn) {
  struct Case {
    double y, height;  // the focus rectangle's top and height in a 1000 high view
    double cardTop;
  };
  const double card = 160;
  const Case cases[] = {
      {100, 100, 100 + 100 + 14},         // centre 150: below
      {500, 98, 500 + 98 + 14},           // centre 549: below
      {500, 100, 500 - 14 - card},        // centre 550, exactly 55 %: above
      {800, 100, 800 - 14 - card},        // centre 850: above
      {-40, 60, -40 + 60 + 14},           // partly above the view: below
  };
  for (const auto& c : cases) {
    TourRect r{20, c.y, 300, c.height};
    EXPECT_DOUBLE_EQ(tourCardTop(r, 1000, card), c.cardTop) << "centre " << r.centreY();
  }
}

TEST(TourPlacement, HoleIsRoundOnlyForLargeElements) {
  EXPECT_EQ(tourHoleRadius({0, 0, 246, 246}), 999);  // the connect ring: a circle
  EXPECT_EQ(tourHoleRadius({0, 0, 400, 151}), 999);  // a tall card: round ends
  EXPECT_EQ(tourHoleRadius({0, 0, 400, 150}), 20);
  EXPECT_EQ(tourHoleRadius({0, 0, 60, 60}), 20);     // the settings button
}

// Pixel colour of the layer painted over the page background.
Color layerAt(const std::optional<TourRect>& focus, double pulse, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 600);
  cairo_t* cr = cairo_create(s);
  palette::text.setSource(cr);  // a light page makes the veil easy to see
  cairo_paint(cr);
  paintTourLayer(cr, 400, 600, focus, pulse);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
  uint32_t p = row[x];
  cairo_surface_destroy(s);
  return {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0, 1};
}

TEST(TourLayer, DimsEverythingButACircularHoleWithAPulsingRing) {
  const Color veiled = test::blend(palette::tourDim, palette::text);
  EXPECT_EQ(palette::tourDim.toArgb(), 0xE6040710u);
  // Without a rectangle the whole window is dimmed.
  EXPECT_TRUE(colorNear(layerAt(std::nullopt, 0, 200, 300), veiled, 2));
  // The ring's 246 × 246 hole is a circle: its centre is clear, the corners
  // of its square are veiled.
  TourRect ring{77, 100, 246, 246};
  EXPECT_TRUE(colorNear(layerAt(ring, 0, 200, 223), palette::text, 1));
  EXPECT_TRUE(colorNear(layerAt(ring, 0, 77 + 10, 100 + 10), veiled, 2));
  EXPECT_TRUE(colorNear(layerAt(ring, 0, 77 + 246 - 10, 100 + 246 - 10), veiled, 2));
  // A small hole keeps corners of radius 20: a point 8 in from its corner is
  // clear, which a circle would veil.
  TourRect button{300, 400, 60, 60};
  EXPECT_TRUE(colorNear(layerAt(button, 0, 300 + 8, 400 + 8), palette::text, 1));
  EXPECT_TRUE(colorNear(layerAt(button, 0, 300 + 1, 400 + 1), veiled, 40));
  // The ring sits 2 + 4p outside the hole, brighter as p grows.
  Color ringAtRest = layerAt(button, 0, 330, 400 - 2);
  Color ringPulsed = layerAt(button, 1, 330, 400 - 6);
  EXPECT_GT(test::colorDistance(ringAtRest, veiled), 20) << ringAtRest.css();
  EXPECT_GT(ringPulsed.b, ringAtRest.b - 0.02);
  EXPECT_TRUE(colorNear(layerAt(button, 1, 330, 400 - 2), veiled, 40));
}

// A page like the home page: a scrolling column of elements under an overlay.
struct TourPage {
  TourPage() {
    scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    ring.set_size_request(230, 230);
    ring.set_halign(Gtk::ALIGN_CENTER);
    small.set_size_request(44, 44);
    small.set_halign(Gtk::ALIGN_END);
    card.set_size_request(-1, 90);
    far.set_size_request(-1, 90);
    far.set_margin_top(700);  // well below the first screen
    column.pack_start(small, false, false);
    column.pack_start(ring, false, false);
    column.pack_start(card, false, false);
    column.pack_start(far, false, false);
    scroll.add(column);
    overlay.add(scroll);
    shown = std::make_unique<Shown>(overlay, 420, 640);
  }
  std::vector<TourStep> steps() {
    return {{&ring, "Главная кнопка", "Кольцо"},
            {&card, "Карточка", "Под кольцом"},
            {&small, "Настройки", "Маленькая кнопка"},
            {&far, "Подписка", "Внизу страницы"}};
  }
  TourView* view() { return dynamic_cast<TourView*>(findNamed(overlay, "tour")); }
  std::string text(const char* name) {
    auto* l = dynamic_cast<Gtk::Label*>(findNamed(overlay, name));
    return l ? l->get_text().raw() : std::string("<none>");
  }
  // Waits for the step's rectangle and card.
  bool focused(int index) {
    bool ok = spinUntil(
        [&] { return view() && view()->stepIndex() == index && view()->focusRect() && view()->cardTop(); }, 5000);
    settle();
    return ok;
  }
  GdkRectangle box(Gtk::Widget& w) { return test::boundsIn(w, overlay); }

  Gtk::Overlay overlay;
  Gtk::ScrolledWindow scroll;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Button small{"⚙"};
  Gtk::Label ring{"ring"}, card{"card"}, far{"far"};
  std::unique_ptr<Shown> shown;
};

// Runs Tour::show in the background; `done` turns true when it ends.
struct Running {
  Running(Gtk::Overlay& overlay, std::vector<TourStep> steps) {
    spawn(
        [](Gtk::Overlay& o, std::vector<TourStep> s, std::shared_ptr<std::optional<bool>> out) -> Task<void> {
          bool shown = co_await Tour::show(o, std::move(s));
          *out = shown;
        }(overlay, std::move(steps), result),
        "tour under test");
  }
  bool ended() const { return result->has_value(); }
  std::shared_ptr<std::optional<bool>> result = std::make_shared<std::optional<bool>>();
};

TEST_F(UiTest, TourWalksItsStepsAndEndsWithAllClear) {
  TourPage page;
  Running tour(page.overlay, page.steps());
  ASSERT_TRUE(page.focused(0));
  TourView& v = *page.view();
  EXPECT_EQ(v.stepCount(), 4);
  EXPECT_EQ(page.text("tour-counter"), "1 из 4");
  EXPECT_EQ(page.text("tour-title"), "Главная кнопка");
  // The rectangle is the element's box grown by 8: the ring's 246 × 246.
  GdkRectangle ring = page.box(page.ring);
  EXPECT_EQ(*v.focusRect(), (TourRect{ring.x - 8.0, ring.y - 8.0, 246, 246}));
  // Its centre is high on the page: the card sits 14 below it, 18 from the sides.
  Gtk::Widget& card = *findNamed(page.overlay, "tour-card");
  GdkRectangle c = page.box(card);
  EXPECT_EQ(c.y, ring.y - 8 + 246 + 14);
  EXPECT_EQ(c.x, 18);
  EXPECT_EQ(c.width, 420 - 36);
  Gtk::Widget& skip = *findNamed(page.overlay, "tour-skip");
  auto& next = dynamic_cast<TextButton&>(*findNamed(page.overlay, "tour-next"));
  EXPECT_TRUE(skip.get_visible());
  EXPECT_EQ(next.text(), "Дальше");
  EXPECT_TRUE(next.is_focus()) << "the keyboard starts on the main button";

  // A click on the dimmed layer advances like "Дальше".
  test::click(v, 10, 10);
  ASSERT_TRUE(page.focused(1));
  EXPECT_EQ(page.text("tour-counter"), "2 из 4");
  next.clicked();
  ASSERT_TRUE(page.focused(2));
  // The small button keeps square corners; its hole is 60 × 60.
  EXPECT_EQ(tourHoleRadius(*v.focusRect()), 20);
  EXPECT_EQ(v.focusRect()->width, page.box(page.small).width + 16);

  // The last element is below the first screen and ends the page: the page
  // scrolls as far as it goes towards centring it, and with its centre
  // still low the card goes above it.
  next.clicked();
  ASSERT_TRUE(page.focused(3));
  auto adj = page.scroll.get_vadjustment();
  EXPECT_DOUBLE_EQ(adj->get_value(), adj->get_upper() - adj->get_page_size());
  GdkRectangle far = page.box(page.far);
  EXPECT_GE(far.y + far.height / 2.0, 0.55 * 640);
  c = page.box(card);
  EXPECT_EQ(c.y + c.height, far.y - 8 - 14);
  EXPECT_FALSE(skip.get_visible());
  EXPECT_EQ(next.text(), "Всё понятно");
  EXPECT_FALSE(tour.ended());
  next.clicked();
  ASSERT_TRUE(spinUntil([&] { return tour.ended(); }));
  EXPECT_TRUE(**tour.result);
  EXPECT_EQ(page.view(), nullptr) << "the view leaves the page";
  EXPECT_DOUBLE_EQ(adj->get_value(), 0) << "the page is back where it was before the tour";
}

TEST_F(UiTest, TourSkipsAnchorsThatAreNotThereOrGoAway) {
  TourPage page;
  auto steps = page.steps();
  page.card.hide();  // not on the page when the tour opens: left out
  auto gone = std::make_unique<Gtk::Label>("gone");
  page.column.pack_start(*gone, false, false);
  gone->show();
  settle();
  steps.insert(steps.begin() + 1, TourStep{gone.get(), "Исчезнет", "Уйдёт до своей очереди"});
  Running tour(page.overlay, steps);
  ASSERT_TRUE(page.focused(0));
  EXPECT_EQ(page.text("tour-counter"), "1 из 4") << "ring, the going one, small, far";
  gone.reset();  // destroyed while the tour is open
  page.view()->advance();
  ASSERT_TRUE(page.focused(2));
  EXPECT_EQ(page.text("tour-title"), "Настройки");
  EXPECT_EQ(page.text("tour-counter"), "3 из 4");
}

TEST_F(UiTest, TourWithNothingToShowEndsAtOnce) {
  TourPage page;
  Gtk::Label hidden("hidden");
  std::vector<TourStep> steps{{nullptr, "Нет", "Ничего"}, {&hidden, "Скрыт", "Не на странице"}};
  Running tour(page.overlay, steps);
  ASSERT_TRUE(spinUntil([&] { return tour.ended(); }));
  EXPECT_FALSE(**tour.result);
  EXPECT_EQ(page.view(), nullptr);
}

TEST_F(UiTest, TourSkipEndsAtOnceButEscapeDoesNot) {
  TourPage page;
  Running tour(page.overlay, page.steps());
  ASSERT_TRUE(page.focused(0));
  // Escape is the back action: the tour does not yield to it.
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  e->key.window = GDK_WINDOW(g_object_ref(page.shown->window.get_window()->gobj()));
  e->key.keyval = GDK_KEY_Escape;
  e->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(e);
  gdk_event_free(e);
  settle();
  EXPECT_FALSE(tour.ended());
  EXPECT_FALSE(page.view()->closing());
  // Tab stays in the card: from "Дальше" it wraps to "Пропустить".
  Gtk::Widget& skip = *findNamed(page.overlay, "tour-skip");
  Gtk::Widget& next = *findNamed(page.overlay, "tour-next");
  ASSERT_TRUE(next.is_focus());
  for (int i = 0; i < 3; ++i) {
    page.shown->window.child_focus(Gtk::DIR_TAB_FORWARD);
    EXPECT_TRUE(skip.is_focus() || next.is_focus()) << "Tab " << i;
  }
  dynamic_cast<Gtk::Button&>(skip).clicked();
  ASSERT_TRUE(spinUntil([&] { return tour.ended(); }));
  EXPECT_EQ(page.view(), nullptr);
}

}  // namespace
}  // namespace quorvel
