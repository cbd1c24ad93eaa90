// The installs and payments tabs against the local backend, and the share
// list drawn from a document.
#include <algorithm>

#include <gtkmm/togglebutton.h>

#include "features/admin/installs_tab.h"
#include "features/admin/payments_tab.h"
#include "console_fixture.h"

namespace quorvel::admin {
namespace {

using test::hasLabel;

class InstallsPaymentsTest : public test::ConsoleTest {
 protected:
  void failEverywhere(const char* fault) {
    for (const char* d : {"m1.localhost", "m2.localhost", "m3.localhost"}) backend().setFault(d, fault);
  }
};

// The two counts add up to 4, so 3 is shown as 75% and 1 as 25%. Each entry gets one row named
// admin-share-row.
TEST_F(InstallsPaymentsTest, BarsShowSharesAndNothingWhenEmpty) {
  Bars bars("Платформы", nlohmann::json::parse(R"([{"name":"android","count":3},{"name":"ios","count":1}])"));
  test::Shown shown(bars, 420, 200);
  EXPECT_TRUE(hasLabel(bars, "3 · 75%"));
  EXPECT_TRUE(hasLabel(bars, "1 · 25%"));
  EXPECT_EQ(test::allNamed(bars, "admin-share-row").size(), 2u);

  // An empty list must build nothing at all, not even the title or the card, so the widget ends up
  // with no children.
  Bars empty("Системы", nlohmann::json::array());
  EXPECT_TRUE(empty.get_children().empty()) << "neither title nor card";
}

TEST_F(InstallsPaymentsTest, InstallsFiguresAndPeriodChips) {
  AdminInstallsTab tab(*api, pages());
  test::Shown shown(tab, 480, 1600);
  // The tab starts loading when it is built. Waiting for loaded() means the first document has
  // arrived and been drawn.
  ASSERT_TRUE(test::spinUntil([&] { return tab.loaded(); }));
  // The first load asks for 30 days. Since the request log was cleared in SetUp, this is the only
  // request to that path so far.
  EXPECT_EQ(queriesTo("/admin/installs"), std::vector<std::string>{"days=30"});
  for (const char* caption : {"Активных устройств", "Людей с приложением", "За неделю", "Всего устройств"})
    EXPECT_TRUE(hasLabel(tab, caption)) << caption;
  std::vector<std::string> kickers;
  for (auto* k : test::allOf<Kicker>(tab)) kickers.push_back(k->text());
  // allOf walks depth-first, so the order here is the order of the sections on the tab from top to
  // bottom.
  EXPECT_EQ(kickers, (std::vector<std::string>{"ПЛАТФОРМЫ", "ВЕРСИИ ПРИЛОЖЕНИЯ", "ПЛАТФОРМА И ВЕРСИЯ", "СИСТЕМЫ",
                                               "НОВЫЕ УСТАНОВКИ ЗА 30 ДНЕЙ"}))
      << "kickers show in upper case";
  auto* chart = dynamic_cast<BarChart*>(test::findNamed(tab, "admin-installs-chart"));
  ASSERT_NE(chart, nullptr);
  // The chart has one bar per day of the chosen period, so the 30-day default gives 30 bars. Each
  // bar's height must stay between 4 and 84.
  EXPECT_EQ(chart->bars().size(), 30u);
  for (const auto& b : chart->bars()) {
    EXPECT_GE(b.height, 4);
    EXPECT_LE(b.height, 84);
  }

  tab.setPeriod(7);
  // setPeriod starts a reload at once. loaded() stays true, so the old figures stay on screen
  // until the new document replaces them.
  EXPECT_TRUE(tab.loaded()) << "the old figures stay while the new ones load";
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
  // Each load adds exactly one request, in order. This one has days=7 from setPeriod.
  EXPECT_EQ(queriesTo("/admin/installs"), (std::vector<std::string>{"days=30", "days=7"}));

  // A tap on the period shown is how to refresh it.
  auto* current = dynamic_cast<Gtk::ToggleButton*>(test::findNamed(tab, "7 дней"));
  ASSERT_NE(current, nullptr);
  ASSERT_TRUE(current->get_active());
  // clicked() on a toggle that is already active must not turn it off. It must still send a fresh
  // request for the same period.
  current->clicked();
  EXPECT_TRUE(current->get_active()) << "the period stays chosen";
  // The third request may come after a main-loop turn, so the test waits for the count instead of
  // checking it at once.
  ASSERT_TRUE(test::spinUntil([&] { return queriesTo("/admin/installs").size() == 3u; }));
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
  EXPECT_EQ(queriesTo("/admin/installs").back(), "days=7");
}

TEST_F(InstallsPaymentsTest, InstallsErrorOnlyBeforeTheFirstDocument) {
  // The same fault is set on all three hosts, so no request from the tab can reach a host without
  // it.
  failEverywhere("error500detail");
  AdminInstallsTab tab(*api, pages());
  test::Shown shown(tab, 480, 900);
  // The 30000 ms limit allows for the failing requests to all three hosts before the tab gives up
  // and shows the text.
  ASSERT_TRUE(test::spinUntil([&] { return hasLabel(tab, "Сервис на обслуживании"); }, 30000));
  backend().resetFaults();
  // load() is called by hand once the faults are cleared. The error screen does not retry by
  // itself in this test.
  tab.load();
  ASSERT_TRUE(test::spinUntil([&] { return tab.loaded(); }));
  failEverywhere("error500detail");
  // This second failure comes after a document was shown. The checks below expect the figures to
  // stay and no error text to replace them.
  tab.load();
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }, 30000));
  EXPECT_TRUE(hasLabel(tab, "Активных устройств")) << "a later failure changes nothing visible";
}

TEST_F(InstallsPaymentsTest, PaymentCardsAndTheirError) {
  {
    PaymentsTab tab(*api, pages());
    test::Shown shown(tab, 480, 900);
    ASSERT_TRUE(test::spinUntil([&] { return !test::allOf<PaymentCard>(tab).empty(); }));
    // Rows are made only on screen: bring the company's payment there.
    const auto& items = tab.list().items();
    // Pick the item with amountRub 7450 and use its index in the list's items for focusRow.
    auto corp = std::find_if(items.begin(), items.end(), [](const AdminPayment& p) { return p.amountRub == 7450; });
    ASSERT_NE(corp, items.end());
    tab.list().virtualList()->focusRow(std::size_t(corp - items.begin()));
    ASSERT_TRUE(test::spinUntil([&] { return hasLabel(tab, "corp@quorvel.test"); }));
    // The thousands are split by U+00A0, a no-break space, so 7450 is shown as "7 450 ₽" without a
    // line break inside the number.
    EXPECT_TRUE(hasLabel(tab, "7\u00A0450 ₽"));
    EXPECT_TRUE(hasLabel(tab, "corp@quorvel.test"));
  }
  failEverywhere("json403");
  PaymentsTab tab(*api, pages());
  test::Shown shown(tab, 480, 900);
  // With json403 on every host, the list must reach its error phase. The text "Доступ запрещён"
  // comes from that fault.
  ASSERT_TRUE(test::spinUntil([&] { return tab.list().phase() == LoadListView::Phase::error; }, 30000));
  EXPECT_EQ(tab.list().errorText(), "Доступ запрещён");
  // An error before any document means no payment cards exist at all.
  EXPECT_TRUE(test::allOf<PaymentCard>(tab).empty());
}

}  // namespace
}  // namespace quorvel::admin
