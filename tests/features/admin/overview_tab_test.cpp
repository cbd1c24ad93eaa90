// The overview tab against the local backend: metric cards, the main-server
// bars and their colours, rows that need their data, and the chart card's
// series and period switches.
#include <gtkmm/button.h>

#include "features/admin/admin_pieces.h"
#include "kit/controls/choice_group.h"
#include "features/admin/overview_tab.h"
#include "console_fixture.h"

namespace quorvel::admin {
namespace {

using test::hasLabel;

// Only the total and paid user counts vary between tests. Every other figure is zero, except the
// traffic, which is 12.0.
nlohmann::json statsDoc(long long total, long long paid) {
  return {{"users_total", total},  {"users_paid", paid},        {"users_active", 0},    {"users_online_24h", 0},
          {"new_users_7d", 0},     {"traffic_total_gb", 12.0},  {"revenue_rub", 0},     {"revenue_30d_rub", 0},
          {"payments_succeeded", 0}};
}

// The load and memory vary per case. Disk is always 10 of 100, so its bar is the same in every
// case.
nlohmann::json systemDoc(double load, double memUsed, double memTotal) {
  return {{"load_1m", load}, {"mem_used_gb", memUsed}, {"mem_total_gb", memTotal}, {"disk_used_gb", 10.0},
          {"disk_total_gb", 100.0}};
}

class OverviewTabTest : public test::ConsoleTest {
 protected:
  // The metric card whose caption is `caption`.
  MetricCard* metric(Gtk::Widget& root, const std::string& caption) {
    // Returns the first card whose caption matches, or nullptr. That lets a spinUntil poll for a
    // card that is not built yet.
    for (auto* card : test::allOf<MetricCard>(root))
      if (card->captionText() == caption) return card;
    return nullptr;
  }
  // The colour a usage bar is filled with, read from its picture near the
  // start of the track.
  Color barFill(UsageBar& bar) {
    test::Picture pic(bar);
    // The pixel is taken 3 px from the left and 3 px above the bottom. That is inside the filled
    // start of a bar whenever the bar is non-empty.
    return pic.at(3, pic.height() - 3);
  }
};

TEST_F(OverviewTabTest, MetricCardsFromTheStatistics) {
  backend().adminFigures({{"stats", statsDoc(8, 1)}});
  OverviewTab tab(*api, pages());
  test::Shown shown(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return metric(tab, "конверсия в оплату") != nullptr; }));
  // 1 paid of 8 users: 1/8 = 0.125, shown as "12.5%".
  EXPECT_EQ(metric(tab, "конверсия в оплату")->valueText(), "12.5%");
  EXPECT_EQ(metric(tab, "пользователей")->valueText(), "8");
  // new_users_7d is 0 and is shown with a sign, as "+0".
  EXPECT_EQ(metric(tab, "за 7 дней")->valueText(), "+0");
  EXPECT_EQ(metric(tab, "выручка всего")->valueText(), "0 ₽");
  // The tab always builds eight metric cards from the statistics document.
  EXPECT_EQ(test::allOf<MetricCard>(tab).size(), 8u);
}

TEST_F(OverviewTabTest, ConversionIsADashWithoutUsers) {
  backend().adminFigures({{"stats", statsDoc(0, 0)}});
  OverviewTab tab(*api, pages());
  test::Shown shown(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return metric(tab, "конверсия в оплату") != nullptr; }));
  // With users_total 0 the conversion is not computed. A dash is shown instead.
  EXPECT_EQ(metric(tab, "конверсия в оплату")->valueText(), "—");
}

TEST_F(OverviewTabTest, ServerBarColoursFollowTheThresholds) {
  struct Case {
    const char* what;
    nlohmann::json system;
    Color cpu, memory;
  };
  // Memory fractions: 8/16 = 0.5, 13.6/16 = 0.85, and 1 of 0 total. The last case expects danger
  // for memory even though 1 GB is small.
  const Case cases[] = {
      {"load 2.0, half memory", systemDoc(2.0, 8, 16), palette::success, palette::success},
      {"load 2.4, fraction 0.6", systemDoc(2.4, 8, 16), palette::warning, palette::success},
      {"load 4.0, memory 0.85", systemDoc(4.0, 13.6, 16), palette::danger, palette::danger},
      {"memory of a zero total", systemDoc(0.1, 1, 0), palette::success, palette::danger},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backend().adminFigures({{"system", c.system}});
    OverviewTab tab(*api, pages());
    test::Shown shown(tab, 480, 1400);
    // The three usage bars appear only once the system document is drawn. allOf's depth-first
    // order gives the CPU bar first and memory second.
    ASSERT_TRUE(test::spinUntil([&] { return test::allOf<UsageBar>(tab).size() == 3; }));
    // settle lets the bars paint before their pixels are read.
    test::settle();
    auto bars = test::allOf<UsageBar>(tab);
    EXPECT_TRUE(test::colorNear(barFill(*bars[0]), c.cpu));
    EXPECT_TRUE(test::colorNear(barFill(*bars[1]), c.memory));
  }
}

TEST_F(OverviewTabTest, PairsAppearOnlyWithTheirData) {
  // This document has load and memory but no bandwidth or xray_version fields. The rows for those
  // must not appear.
  backend().adminFigures({{"system", systemDoc(1, 1, 2)}});
  {
    OverviewTab tab(*api, pages());
    test::Shown shown(tab, 480, 1400);
    ASSERT_TRUE(test::spinUntil([&] { return hasLabel(tab, "Трафик пользователей"); }));
    EXPECT_FALSE(hasLabel(tab, "Трафик ноды"));
    EXPECT_FALSE(hasLabel(tab, "Ядро"));
  }
  auto full = systemDoc(1, 1, 2);
  full["bandwidth_up_gb"] = 8;
  full["bandwidth_down_gb"] = 24.5;
  full["xray_version"] = "25.1.30";
  backend().adminFigures({{"system", full}});
  OverviewTab tab(*api, pages());
  test::Shown shown(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return hasLabel(tab, "Ядро"); }));
  // Both amounts are shown with one decimal, so the integer 8 becomes "8.0".
  EXPECT_TRUE(hasLabel(tab, "↑ 8.0 ГБ · ↓ 24.5 ГБ"));
  // The version is shown with a leading "v".
  EXPECT_TRUE(hasLabel(tab, "v25.1.30"));
}

TEST_F(OverviewTabTest, AFailedLoadShowsTheErrorCard) {
  backend().setFault("m1.localhost", "error500detail");
  backend().setFault("m2.localhost", "error500detail");
  backend().setFault("m3.localhost", "error500detail");
  OverviewTab tab(*api, pages());
  test::Shown shown(tab, 480, 1400);
  ASSERT_TRUE(test::spinUntil([&] { return tab.view().phase() == LoadViewBase::Phase::error; }, 30000));
  EXPECT_EQ(tab.view().errorText(), "Сервис на обслуживании");
  // No metric cards exist after a failed first load, and the error card shows the text "нет
  // данных".
  EXPECT_TRUE(test::allOf<MetricCard>(tab).empty());
  EXPECT_TRUE(hasLabel(tab, "нет данных"));
}

TEST_F(OverviewTabTest, SeriesSwitchRedrawsAndPeriodReloads) {
  OverviewTab tab(*api, pages());
  test::Shown shown(tab, 480, 1400);
  AdminChartCard& card = tab.chartCard();
  // The chart card loads on its own, apart from the tab's figures, so the test waits on the card's
  // loading flag.
  ASSERT_TRUE(test::spinUntil([&] { return !card.loading(); }));
  EXPECT_EQ(queriesTo("/admin/charts"), std::vector<std::string>{"days=30"});
  EXPECT_EQ(card.chart().bars().size(), 30u);

  auto* series = dynamic_cast<ChoiceGroup*>(test::findNamed(tab, "admin-chart-series"));
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(series->label(0), "Регистрации");
  EXPECT_EQ(series->label(1), "Выручка");
  // Option 1 is revenue. Switching the series redraws from the document already held, and the
  // headline then carries the rouble sign.
  test::clickCentre(series->option(1));
  EXPECT_EQ(card.series(), Series::revenue);
  EXPECT_NE(card.headlineText().find(" ₽"), std::string::npos);
  // The 200 ms spin gives a wrongly sent request time to reach the backend before the count is
  // checked.
  test::spinFor(200);
  EXPECT_EQ(requestsTo("/admin/charts"), 1) << "the series switch loads nothing";

  // The period button is looked up from the chart's toplevel first. If it is not there, it is
  // looked up inside the popover of the menu button named admin-chart-period.
  auto* seven = dynamic_cast<Gtk::Button*>(test::findNamed(*card.chart().get_toplevel(), "admin-chart-period-7"));
  Gtk::Popover* menu = nullptr;
  for (auto* b : test::allOf<Gtk::MenuButton>(tab))
    if (b->get_name() == "admin-chart-period") menu = b->get_popover();
  ASSERT_NE(menu, nullptr);
  if (!seven) seven = dynamic_cast<Gtk::Button*>(test::findNamed(*menu, "admin-chart-period-7"));
  ASSERT_NE(seven, nullptr);
  seven->clicked();
  // The spinner shows as soon as the period changes, unlike the series switch, because the new
  // period needs a new document.
  EXPECT_TRUE(card.loading()) << "a period change shows the spinner";
  ASSERT_TRUE(test::spinUntil([&] { return !card.loading(); }));
  EXPECT_EQ(queriesTo("/admin/charts"), (std::vector<std::string>{"days=30", "days=7"}));
  EXPECT_EQ(card.chart().bars().size(), 7u);
  // The menu button's label follows the chosen period.
  EXPECT_TRUE(hasLabel(tab, "7 дн. ▾"));
}

TEST_F(OverviewTabTest, AllZeroDaysDrawTwoPixelBarsInTheBorderColour) {
  nlohmann::json days = nlohmann::json::array();
  // Seven days, 10 through 16, each with zero signups, revenue and payments.
  for (int d = 10; d < 17; ++d)
    days.push_back({{"day", "2026-12-" + std::to_string(d)}, {"signups", 0}, {"revenue_rub", 0}, {"payments", 0}});
  backend().adminFigures({{"charts", days}});
  OverviewTab tab(*api, pages());
  test::Shown shown(tab, 480, 1400);
  AdminChartCard& card = tab.chartCard();
  ASSERT_TRUE(test::spinUntil([&] { return !card.loading(); }));
  // settle makes sure the chart has painted before the picture is taken.
  test::settle();
  EXPECT_EQ(card.headlineText(), "+0");
  ASSERT_EQ(card.chart().bars().size(), 7u);
  test::Picture pic(card.chart());
  for (int i = 0; i < 7; ++i) {
    auto r = card.chart().barRect(i);
    // A zero day still gets a 2 px bar rather than no bar.
    EXPECT_EQ(r.height, 2);
    // Pixels are sampled at the bar's horizontal centre.
    int x = int(r.x + r.width / 2);
    // The test expects the border colour at row 89 and the background at row 86. That shows each
    // bar stays only 2 px tall.
    EXPECT_TRUE(test::colorNear(pic.at(x, 89), palette::border));
    EXPECT_TRUE(test::colorNear(pic.at(x, 86), palette::background));
    // Each tooltip is the day string, a colon and that day's count, here 0.
    EXPECT_EQ(card.chart().bars()[size_t(i)].tooltip, "2026-12-" + std::to_string(10 + i) + ": 0");
  }
}

}  // namespace
}  // namespace quorvel::admin
