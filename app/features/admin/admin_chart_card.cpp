/*
 * Shows one daily series, sign-ups or revenue, over a chosen period. The segmented switch picks
 * the series and a popover menu picks 7, 30 or 90 days. The LoadView fetches adminCharts(days) and
 * calls redraw when data arrives. redraw is the one place that rebuilds the period label,
 * headline, caption and bars from days, shown and the loaded list, so each setter changes its
 * field and then calls it.
 */
#include "features/admin/admin_chart_card.h"

#include <atkmm/object.h>
#include <pangomm/layout.h>

#include "api/client.h"
#include "kit/overlay/menu_popover.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/paint.h"

namespace quorvel::admin {

// ----------------------------------------------------------- AdminChartCard

AdminChartCard::AdminChartCard(ApiClient& client, std::function<void(const std::string&)> tell)
    : GlassCard(Insets::all(16)),
      api(client),
      seriesSwitch({"Регистрации", "Выручка"}, 0),
      perDay([this]() { return api.adminCharts(days); }, [this](Gtk::Box&, const std::vector<AdminDay>&) { redraw(); }) {
  // Index 1 maps to revenue; any other index maps to sign-ups.
  seriesSwitch.setOnChoose([this](int i) { setSeries(i == 1 ? Series::revenue : Series::signups); });
  set_name("admin-chart-card");
  seriesSwitch.set_name("admin-chart-series");
  seriesSwitch.set_halign(Gtk::ALIGN_START);
  periodButton.set_name("admin-chart-period");
  periodButton.set_relief(Gtk::RELIEF_NONE);
  periodButton.add(periodLabel);
  // The kit's one menu look, as the console's other menus.
  MenuPopover menu(periodButton, "Период");
  // Each item captures its own d by value, so the 7, 30 and 90 entries each set their own period.
  for (int d : {7, 30, 90})
    menu.add(std::to_string(d) + " дней", [this, d] { setPeriod(d); }, palette::text,
             "admin-chart-period-" + std::to_string(d));
  periodButton.get_accessible()->set_name("Период");
  // Its options stretch inside it; the switch itself keeps its own width at
  // the card's start.
  seriesSwitch.set_hexpand(false);
  top.pack_start(seriesSwitch, Gtk::PACK_SHRINK);
  top.pack_end(periodButton, Gtk::PACK_SHRINK);

  headline.set_name("admin-chart-headline");
  headline.set_xalign(0);
  caption.set_xalign(0);
  bars.set_name("admin-chart");
  bars.get_accessible()->set_name("График по дням");
  perDay.set_name("admin-chart-area");
  // The failure callback is installed only when one was given.
  if (tell) perDay.setOnReloadFailed(std::move(tell));
  // The area is 90 pixels high, which matches the tallest bar chartBarHeight returns (2 + 88).
  perDay.set_size_request(-1, 90);
  perDay.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  perDay.content().pack_start(bars, Gtk::PACK_SHRINK);

  column.pack_start(top, Gtk::PACK_SHRINK);
  column.pack_start(headline, Gtk::PACK_SHRINK);
  column.pack_start(caption, Gtk::PACK_SHRINK);
  column.pack_start(perDay, Gtk::PACK_SHRINK);
  setChild(column);
  // Drawing before the first load gives the label and headline text right away: with no list,
  // values are empty, so the total is 0 and there are no bars.
  redraw();
  perDay.load();
}

void AdminChartCard::setSeries(Series series) {
  // The switch is synced before the equality check, so it matches the series even when the series
  // does not change.
  seriesSwitch.select(series == Series::revenue ? 1 : 0);
  if (shown == series) return;
  shown = series;
  redraw();
}

void AdminChartCard::setPeriod(int d) {
  // days is set before reset because the loader lambda reads days when it fetches.
  days = d;
  perDay.reset();
  redraw();
}

void AdminChartCard::redraw() {
  periodLabel.set_text(std::to_string(days) + " дн. ▾");
  styleLabel(periodLabel, QvTheme::body(13, 600, palette::mutedText));
  const auto& list = perDay.current();
  // With no data loaded yet, values are empty, so the total and peak are 0.
  std::vector<long long> values = list ? seriesValues(*list, shown) : std::vector<long long>{};
  long long total = 0;
  for (long long v : values) total += v;
  long long peak = peakOf(values);
  Color color = toneColor(seriesTone(shown));
  headline.set_text(chartHeadline(shown, total));
  styleLabel(headline, QvTheme::heading(22, color));
  caption.set_text(chartCaption(shown));
  styleLabel(caption, text_roles::caption());
  std::vector<BarChart::Bar> out;
  if (list) {
    // Example: values {0, 5, 10} give peak 10 and heights 2, 46 and 90. The zero bar is drawn in
    // the border colour instead of the series colour.
    for (size_t i = 0; i < values.size(); ++i)
      out.push_back({chartBarHeight(values[i], peak), values[i] != 0 ? color.withOpacity(0.85) : palette::border,
                     std::nullopt, chartTooltip((*list)[i].day, values[i], shown)});
  }
  bars.setBars(std::move(out));
}

}  // namespace quorvel::admin
