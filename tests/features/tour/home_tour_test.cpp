// The guided tour over the real home page, shown through the real router
// and page stack: four or five steps, the hole and card rules on the page's
// own controls, and `tour_done_v2` after skipping or finishing.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "features/home/home_screen.h"
#include "kit/overlay/tour_view.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "support/ui/screens_harness.h"

namespace quorvel {
namespace {

using test::findNamed;
using test::settle;
using test::spinUntil;

class HomeTourTest : public test::ScreensTest {
 protected:
  // The home page at the bottom of the real page stack, in a window.
  HomeScreen& showHome(int width = 520, int height = 900) {
    auto owned = std::make_unique<HomeScreen>(context(false));
    HomeScreen& page = *owned;
    pages().setBottom(std::move(owned));
    shown = std::make_unique<test::Shown>(pages(), width, height);
    return page;
  }
  TourView* view() { return dynamic_cast<TourView*>(findNamed(pages(), "tour")); }
  bool onStep(int index, unsigned ms = 10000) {
    bool ok = spinUntil(
        [&] { return view() && view()->stepIndex() == index && view()->focusRect() && view()->cardTop(); }, ms);
    settle();
    return ok;
  }
  std::string label(const char* name) {
    auto* l = dynamic_cast<Gtk::Label*>(findNamed(pages(), name));
    return l ? l->get_text().raw() : std::string("<none>");
  }
  Gtk::Button& button(const char* name) { return dynamic_cast<Gtk::Button&>(*findNamed(pages(), name)); }
  void TearDown() override {
    shown.reset();
    ScreensTest::TearDown();
  }
  std::unique_ptr<test::Shown> shown;
};

TEST_F(HomeTourTest, BeforeTheAccountTheOfferHasFourStepsAndSkippingRecordsIt) {
  offline();
  auto& st = makeState();
  showHome();
  ASSERT_FALSE(st.tourDone());
  // Offered by itself after the first frame; without an account there is no
  // subscription card, so four steps.
  ASSERT_TRUE(onStep(0, 15000));
  EXPECT_EQ(view()->stepCount(), 4);
  EXPECT_EQ(label("tour-counter"), "1 из 4");
  EXPECT_EQ(label("tour-title"), "Главная кнопка");
  EXPECT_FALSE(st.tourDone());
  button("tour-skip").clicked();
  ASSERT_TRUE(spinUntil([&] { return view() == nullptr; }));
  EXPECT_TRUE(st.tourDone());
  EXPECT_TRUE(prefs->getBool("tour_done_v2").value_or(false));
}

TEST_F(HomeTourTest, FiveStepsWithTheRingRoundAndTheCardOnTheFreeSide) {
  backend();
  auto& st = makeState();
  signIn();
  HomeScreen& home = showHome();
  ASSERT_TRUE(onStep(0, 15000));
  EXPECT_EQ(view()->stepCount(), 5);
  const char* titles[] = {"Главная кнопка", "Обход белых списков", "Выбор сервера", "Настройки и маршрут",
                          "Ваша подписка"};
  Gtk::Widget* anchors[] = {findNamed(home, "connect-ring"), findNamed(home, "whitelist-toggle"),
                            findNamed(home, "server-card"), findNamed(home, "settings-button"),
                            findNamed(home, "subscription-card")};
  const double height = pages().get_allocated_height();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(titles[i]);
    ASSERT_TRUE(onStep(i));
    EXPECT_EQ(label("tour-title"), titles[i]);
    EXPECT_EQ(label("tour-counter"), std::to_string(i + 1) + " из 5");
    // The hole is the control's box grown by 8 on every side.
    GdkRectangle a = test::boundsIn(*anchors[i], pages());
    TourRect r = *view()->focusRect();
    EXPECT_EQ(r, (TourRect{a.x - 8.0, a.y - 8.0, a.width + 16.0, a.height + 16.0}));
    // The card sits 14 below a high rectangle, 14 above a low one.
    GdkRectangle c = test::boundsIn(*findNamed(pages(), "tour-card"), pages());
    if (r.centreY() < 0.55 * height) EXPECT_EQ(c.y, int(r.y + r.height) + 14);
    else EXPECT_EQ(c.y + c.height, int(r.y) - 14);
    if (i == 0) {
      EXPECT_EQ(r.width, 246);
      EXPECT_EQ(r.height, 246);
      EXPECT_EQ(tourHoleRadius(r), 999) << "the connect ring gets a circular hole";
    }
    if (i == 3) {
      EXPECT_EQ(tourHoleRadius(r), 20) << "the settings button keeps corners of 20";
    }
    bool last = i == 4;
    EXPECT_EQ(findNamed(pages(), "tour-skip")->get_visible(), !last);
    EXPECT_EQ(dynamic_cast<TextButton&>(*findNamed(pages(), "tour-next")).text(), last ? "Всё понятно" : "Дальше");
    EXPECT_FALSE(st.tourDone());
    // Enter on the focused main button goes on.
    ASSERT_TRUE(findNamed(pages(), "tour-next")->is_focus());
    test::sendKey(shown->window, GDK_KEY_Return, 0);
  }
  ASSERT_TRUE(spinUntil([&] { return view() == nullptr; }));
  EXPECT_TRUE(st.tourDone());
}

TEST_F(HomeTourTest, EscapeDoesNotEndTheTourAndTabStaysOnTheCard) {
  offline();
  auto& st = makeState();
  showHome();
  ASSERT_TRUE(onStep(0, 15000));
  test::sendKey(shown->window, GDK_KEY_Escape, 0);
  settle();
  ASSERT_NE(view(), nullptr);
  EXPECT_FALSE(view()->closing());
  for (int i = 0; i < 4; ++i) {
    test::sendKey(shown->window, GDK_KEY_Tab, 0);
    EXPECT_TRUE(findNamed(pages(), "tour-skip")->is_focus() || findNamed(pages(), "tour-next")->is_focus())
        << "Tab " << i << " left the tour";
  }
  // From "Пропустить", Space ends the tour.
  findNamed(pages(), "tour-skip")->grab_focus();
  test::sendKey(shown->window, GDK_KEY_space, 0);
  ASSERT_TRUE(spinUntil([&] { return view() == nullptr; }));
  EXPECT_TRUE(st.tourDone());
}

}  // namespace
}  // namespace quorvel
