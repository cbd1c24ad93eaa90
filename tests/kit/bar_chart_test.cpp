// The column chart: equal widths side by side, heights from the bottom edge,
// flat and gradient fills, and which bar a pointer position names.
#include <gtest/gtest.h>

#include "kit/controls/bar_chart.h"
#include "support/ui_harness.h"

namespace quorvel {
namespace {

using test::colorNear;

class BarChartTest : public test::UiTest {};

TEST_F(BarChartTest, BarsStandOnTheBottomWithTheirOwnHeightsAndColours) {
  // The chart is shown 90 pixels tall below, and the bar values behave as pixel heights measured
  // up from the bottom edge. For example, the value 46 covers rows 44 to 89, so row 46 is painted
  // and row 42 is not.
  BarChart chart(90);
  const Color seriesColor = palette::accent.withOpacity(0.85);
  chart.setBars({{2, palette::border, std::nullopt, "a: 0"},
                 {46, seriesColor, std::nullopt, "b: 5"},
                 {90, seriesColor, std::nullopt, "c: 10"}});
  test::Shown shown(chart, 300, 90);
  ASSERT_EQ(chart.get_allocated_height(), 90);
  test::Picture pic(chart);
  const Color bg = palette::background;
  // The series colour has 0.85 opacity, so the picture holds it blended over the background rather
  // than the raw colour.
  const Color drawn = test::blend(seriesColor, bg);

  struct Probe {
    int bar;
    int y;
    Color expected;
  };
  // Each probe sits just inside or just outside a bar's top. Bar 0 (value 2) covers only rows 88
  // and 89, so row 87 is background. Bar 2 (value 90) fills from row 1 to row 89.
  const Probe probes[] = {
      {0, 89, palette::border}, {0, 87, bg},      {1, 89, drawn}, {1, 46, drawn},
      {1, 42, bg},              {2, 1, drawn},    {2, 89, drawn},
  };
  for (const auto& p : probes) {
    auto r = chart.barRect(p.bar);
    SCOPED_TRACE("bar " + std::to_string(p.bar) + " y " + std::to_string(p.y));
    // Sampling at the horizontal middle of each bar's rectangle keeps the probe clear of the gaps
    // between bars.
    EXPECT_TRUE(colorNear(pic.at(int(r.x + r.width / 2), p.y), p.expected));
  }
  // Equal widths, in order.
  auto a = chart.barRect(0), b = chart.barRect(1), c = chart.barRect(2);
  EXPECT_DOUBLE_EQ(a.width, b.width);
  EXPECT_DOUBLE_EQ(b.width, c.width);
  EXPECT_LT(a.x, b.x);
  EXPECT_LT(b.x, c.x);
  // The last bar ends within 2 pixels of the 300-pixel width, so the equal widths together fill
  // the chart.
  EXPECT_NEAR(c.x + c.width, 300, 2);
}

TEST_F(BarChartTest, GradientRunsFromBottomToTop) {
  BarChart chart(90);
  chart.setBars({{84, palette::accent, palette::violet, ""}});
  test::Shown shown(chart, 40, 90);
  test::Picture pic(chart);
  // A bar of 84 in a 90-pixel chart spans rows 6 to 89. Row 88 therefore takes the first colour
  // and row 8 the second. The tolerance of 12 allows for the interpolated gradient.
  EXPECT_TRUE(colorNear(pic.at(20, 88), palette::accent, 12));
  EXPECT_TRUE(colorNear(pic.at(20, 8), palette::violet, 12));
}

TEST_F(BarChartTest, ThePointerNamesOneBar) {
  BarChart chart(90);
  std::vector<BarChart::Bar> bars;
  // Bar 0 has value 0 and so no height, yet the loop below still expects its middle to name it.
  for (int i = 0; i < 10; ++i) bars.push_back({10.0 * i, palette::accent, std::nullopt, "day " + std::to_string(i)});
  chart.setBars(bars);
  test::Shown shown(chart, 200, 90);
  EXPECT_TRUE(chart.get_has_tooltip());
  for (int i = 0; i < 10; ++i) {
    auto r = chart.barRect(i);
    EXPECT_EQ(chart.barAt(r.x + r.width / 2), i);
  }
  // Positions left of the chart or at its full width name no bar. An empty chart names none
  // anywhere.
  EXPECT_EQ(chart.barAt(-1), -1);
  EXPECT_EQ(chart.barAt(200), -1);
  chart.setBars({});
  EXPECT_EQ(chart.barAt(50), -1);
}

}  // namespace
}  // namespace quorvel
