/*
 * Builds the installs tab: a LoadView fetches figures for the chosen day count, and each result
 * rebuilds a box of stat cards, share bars per breakdown and a 30-day chart of new installs. The
 * period chips sit inside the load view's content, so they appear only with the figures. A chip
 * tap stores the day count and reloads; reload failures go to the page stack's message.
 */
#include "features/admin/installs_tab.h"

#include <gtkmm/grid.h>

#include "api/client.h"
#include "shell/page_stack.h"
#include "kit/widgets/paint.h"

namespace quorvel::admin {

namespace {

// Chip index maps to a day count; index 1 (30 days) matches both the chips' initial choice and the
// default `days`.
constexpr int kPeriods[] = {7, 30, 90};

// One share row: name, bar, figure.
Gtk::Widget* shareRow(const Share& s) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  auto* name = label(s.name, QvTheme::body(13, 500), false);
  name->set_size_request(130, -1);
  // Together with the 130 px request, this keeps long names from widening the row; non-wrapping
  // labels ellipsize at that width.
  name->set_max_width_chars(1);
  auto* bar = Gtk::manage(new Gtk::DrawingArea());
  bar->set_size_request(-1, 8);
  bar->set_valign(Gtk::ALIGN_CENTER);
  bar->set_hexpand(true);
  // The fill is copied into the draw handler, so drawing never refers back to the Share.
  double fill = s.fill;
  bar->signal_draw().connect([bar, fill](const Cairo::RefPtr<Cairo::Context>& context) {
    cairo_t* cr = context->cobj();
    double w = bar->get_allocated_width(), h = bar->get_allocated_height();
    palette::border.setSource(cr);
    // Grey track across the full width, with radius h/2 making a pill.
    paint::roundedRect(cr, 0, 0, w, h, h / 2);
    cairo_fill(cr);
    if (fill > 0) {
      cairo_pattern_t* p = gradients::accent.pattern(0, 0, w * fill, h);
      cairo_set_source(cr, p);
      // Small shares stay visible: with w=200, h=8 and fill 0.01 the bar would be 2 px, but
      // std::max draws it 8 px wide as a round dot.
      paint::roundedRect(cr, 0, 0, std::max(h, w * fill), h, h / 2);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    }
    // Returning true marks the draw as handled.
    return true;
  });
  auto* figure = label(s.figure, QvTheme::body(12.5, 700), false);
  figure->set_xalign(1);
  figure->set_size_request(64, -1);
  row->pack_start(*name, Gtk::PACK_SHRINK);
  row->pack_start(*bar, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*figure, Gtk::PACK_SHRINK);
  row->set_name("admin-share-row");
  row->get_accessible()->set_name(s.name + ": " + s.figure);
  return row;
}

Gtk::Widget* statRow(Gtk::Widget* a, Gtk::Widget* b) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  // Homogeneous, so both cards get equal width.
  row->set_homogeneous(true);
  row->pack_start(*a, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*b, Gtk::PACK_EXPAND_WIDGET);
  return row;
}

}  // namespace

Bars::Bars(const std::string& title, const nlohmann::json& list) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("admin-bars");
  auto rows = shares(list);
  // An empty list leaves this an empty box with no title, so the section takes no space.
  if (rows.empty()) return;
  pack_start(*Gtk::manage(new Kicker(title)), Gtk::PACK_SHRINK);
  auto* card = Gtk::manage(new GlassCard(Insets::all(14)));
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  for (const auto& s : rows) column->pack_start(*shareRow(s), Gtk::PACK_SHRINK);
  card->setChild(*column);
  pack_start(*card, Gtk::PACK_SHRINK);
  get_accessible()->set_name(title);
}

AdminInstallsTab::AdminInstallsTab(ApiClient& client, PageStack& pages)
    : TabScroll([this] { load(); }),
      api(client),
      document([this]() { return api.adminInstalls(days); },
               [this](Gtk::Box&, const nlohmann::json& doc) { showFigures(doc); }),
      periods({"7 дней", "30 дней", "90 дней"}, 1) {
  set_name("admin-installs");
  periods.set_name("admin-installs-period");
  periods.setOnChoose([this](int i) { setPeriod(kPeriods[i]); });
  periods.set_halign(Gtk::ALIGN_START);
  document.set_name("admin-installs-figures");
  document.setOnReloadFailed([&pages](const std::string& sentence) { pages.showMessage(sentence); });
  // The chips belong to the figures: they show once there are some.
  document.content().set_spacing(12);
  document.content().pack_start(periods, Gtk::PACK_SHRINK);
  document.content().pack_start(figures, Gtk::PACK_SHRINK);
  column().pack_start(document, Gtk::PACK_SHRINK);
  show_all();
  load();
}

void AdminInstallsTab::setPeriod(int d) {
  // Maps the day count back to a chip; any value other than 7 or 90 selects the 30-day chip.
  periods.select(d == 7 ? 0 : d == 90 ? 2 : 1);
  // The period already shown loads again too: a tap is how to refresh it.
  days = d;
  load();
}

void AdminInstallsTab::showFigures(const nlohmann::json& doc) {
  clear(figures);
  figures.pack_start(*statRow(Gtk::manage(new Stat("Активных устройств", countOf(doc, "devices_active"), palette::accent)),
                              Gtk::manage(new Stat("Людей с приложением", countOf(doc, "users_active"), palette::success))),
                     Gtk::PACK_SHRINK);
  figures.pack_start(*statRow(Gtk::manage(new Stat("За неделю", countOf(doc, "devices_week"), palette::violet)),
                              Gtk::manage(new Stat("Всего устройств", countOf(doc, "devices_total"), palette::warning))),
                     Gtk::PACK_SHRINK);
  // A missing key gives an empty array, which Bars renders as nothing.
  auto listOf = [&](const char* key) { return doc.contains(key) ? doc.at(key) : nlohmann::json::array(); };
  figures.pack_start(*Gtk::manage(new Bars("Платформы", listOf("by_platform"))), Gtk::PACK_SHRINK);
  figures.pack_start(*Gtk::manage(new Bars("Версии приложения", listOf("by_version"))), Gtk::PACK_SHRINK);
  figures.pack_start(*Gtk::manage(new Bars("Платформа и версия", listOf("by_platform_version"))), Gtk::PACK_SHRINK);
  // The OS section is added only when it has rows, so no empty Bars is packed.
  if (!shares(listOf("by_os")).empty())
    figures.pack_start(*Gtk::manage(new Bars("Системы", listOf("by_os"))), Gtk::PACK_SHRINK);

  // The daily chart covers 30 days whatever the period.
  figures.pack_start(*Gtk::manage(new Kicker("Новые установки за 30 дней")), Gtk::PACK_SHRINK);
  auto* card = Gtk::manage(new GlassCard(Insets::all(14)));
  auto* chart = Gtk::manage(new BarChart(90));
  chart->set_name("admin-installs-chart");
  chart->get_accessible()->set_name("Новые установки за 30 дней");
  std::vector<BarChart::Bar> bars;
  // This local shadows the member `days`; the chart draws the new_per_day list whatever the
  // period.
  const nlohmann::json days = listOf("new_per_day");
  // Peak never drops below 1, so a month of zeros passes 1 to installBarHeight. Counts of 3, 6 and
  // 0 give a peak of 6.
  long long peak = 1;
  for (const auto& d : days) peak = std::max(peak, numberOf(d, "new").value_or(0));
  for (const auto& d : days) {
    long long n = numberOf(d, "new").value_or(0);
    // Each bar carries the text "date: count" with the raw count, not the scaled height.
    bars.push_back({installBarHeight(n, peak), palette::accent, palette::violet, textOf(d, "date") + ": " + std::to_string(n)});
  }
  chart->setBars(std::move(bars));
  card->setChild(*chart);
  figures.pack_start(*card, Gtk::PACK_SHRINK);
  figures.pack_start(*label("Устройство = установка приложения. Версию и систему присылают приложения с 2.4.9; у старых "
                            "версий видна только платформа.",
                            QvTheme::body(12, 400, palette::dimText)),
                     Gtk::PACK_SHRINK);
  // These widgets are added after the tab's show_all, so they need their own.
  figures.show_all();
}

}  // namespace quorvel::admin
