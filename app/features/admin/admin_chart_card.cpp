#include "features/admin/admin_chart_card.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/modelbutton.h>
#include <pangomm/layout.h>

#include "api/client.h"
#include "kit/widgets/paint.h"

namespace quorvel::admin {

// ------------------------------------------------------------- OptionSwitch

OptionSwitch::OptionSwitch(std::vector<std::string> opts, std::function<void(int)> onChange)
    : options(std::move(opts)), changed(std::move(onChange)) {
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  get_accessible()->set_role(Atk::ROLE_PAGE_TAB_LIST);
  get_accessible()->set_name(options.empty() ? "" : options[0] + " / " + options.back());
}

void OptionSwitch::select(int index) {
  if (index < 0 || index >= int(options.size()) || index == current) return;
  current = index;
  queue_draw();
  if (changed) changed(index);
}

void OptionSwitch::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = 34; }

void OptionSwitch::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int widest = 0;
  for (const auto& o : options) {
    auto l = const_cast<OptionSwitch*>(this)->create_pango_layout(o);
    QvTheme::body(13, 600).applyTo(l->gobj());
    int w = 0, h = 0;
    l->get_pixel_size(w, h);
    widest = std::max(widest, w);
  }
  minimum = natural = int(options.size()) * (widest + 28) + 6;
}

bool OptionSwitch::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  double w = get_allocated_width(), h = get_allocated_height();
  paint::roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 10);
  palette::background.setSource(cr);
  cairo_fill_preserve(cr);
  palette::border.setSource(cr);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  double segment = (w - 6) / std::max<size_t>(1, options.size());
  for (int i = 0; i < int(options.size()); ++i) {
    bool on = i == current;
    if (on) {
      paint::roundedRect(cr, 3 + i * segment, 3, segment, h - 6, 8);
      palette::accent.withOpacity(0.22).setSource(cr);
      cairo_fill(cr);
    }
    auto l = create_pango_layout(options[size_t(i)]);
    QvTheme::body(13, 600, on ? palette::text : palette::mutedText).applyTo(l->gobj());
    int tw = 0, th = 0;
    l->get_pixel_size(tw, th);
    cairo_move_to(cr, 3 + i * segment + (segment - tw) / 2, (h - th) / 2);
    pango_cairo_show_layout(cr, l->gobj());
  }
  if (has_focus()) {
    paint::roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 9);
    palette::accent.setSource(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  return true;
}

bool OptionSwitch::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1 || options.empty()) return false;
  grab_focus();
  double segment = (get_allocated_width() - 6) / double(options.size());
  select(std::clamp(int((event->x - 3) / segment), 0, int(options.size()) - 1));
  return true;
}

bool OptionSwitch::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Left: select(current - 1); return true;
    case GDK_KEY_Right: select(current + 1); return true;
    case GDK_KEY_space:
    case GDK_KEY_Return: select((current + 1) % int(options.size())); return true;
    default: return false;
  }
}

// ----------------------------------------------------------- AdminChartCard

AdminChartCard::AdminChartCard(ApiClient& client)
    : GlassCard(Insets::all(16)),
      api(client),
      seriesSwitch({"Регистрации", "Выручка"},
                   [this](int i) { setSeries(i == 1 ? Series::revenue : Series::signups); }) {
  set_name("admin-chart-card");
  seriesSwitch.set_name("admin-chart-series");
  seriesSwitch.set_halign(Gtk::ALIGN_START);
  periodButton.set_name("admin-chart-period");
  periodButton.set_relief(Gtk::RELIEF_NONE);
  periodButton.add(periodLabel);
  periodButton.set_popover(periodMenu);
  periodButton.get_accessible()->set_name("Период");
  for (int d : {7, 30, 90}) {
    auto* item = Gtk::manage(new Gtk::ModelButton());
    item->property_text() = std::to_string(d) + " дней";
    item->set_name("admin-chart-period-" + std::to_string(d));
    item->signal_clicked().connect([this, d] {
      periodMenu.popdown();
      setPeriod(d);
    });
    periodItems.pack_start(*item, Gtk::PACK_SHRINK);
  }
  periodItems.set_margin_top(6);
  periodItems.set_margin_bottom(6);
  periodItems.show_all();
  periodMenu.add(periodItems);
  top.pack_start(seriesSwitch, Gtk::PACK_SHRINK);
  top.pack_end(periodButton, Gtk::PACK_SHRINK);

  headline.set_name("admin-chart-headline");
  headline.set_xalign(0);
  caption.set_xalign(0);
  bars.set_name("admin-chart");
  bars.get_accessible()->set_name("График по дням");
  spinner.show_all();
  bars.show();
  area.add(spinner, "loading");
  area.add(bars, "bars");
  area.set_size_request(-1, 90);
  area.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);

  column.pack_start(top, Gtk::PACK_SHRINK);
  column.pack_start(headline, Gtk::PACK_SHRINK);
  column.pack_start(caption, Gtk::PACK_SHRINK);
  column.pack_start(area, Gtk::PACK_SHRINK);
  setChild(column);
  load();
}

void AdminChartCard::setSeries(Series series) {
  seriesSwitch.select(series == Series::revenue ? 1 : 0);
  if (shown == series) return;
  shown = series;
  redraw();
}

void AdminChartCard::setPeriod(int d) {
  days = d;
  load();
}

void AdminChartCard::load() {
  list.reset();
  redraw();
  tasks.run(fetch(++generation), "chart load");
}

Task<void> AdminChartCard::fetch(int gen) {
  AliveToken alive = tasks.token();
  std::vector<AdminDay> got;
  try {
    got = co_await api.adminCharts(days);
  } catch (const std::exception&) {
    // An empty chart says enough; the overview shows its own errors.
  }
  if (!alive || gen != generation) co_return;
  list = std::move(got);
  redraw();
}

void AdminChartCard::redraw() {
  periodLabel.set_text(std::to_string(days) + " дн. ▾");
  styleLabel(periodLabel, QvTheme::body(13, 600, palette::mutedText));
  std::vector<long long> values = list ? seriesValues(*list, shown) : std::vector<long long>{};
  long long total = 0;
  for (long long v : values) total += v;
  long long peak = peakOf(values);
  Color color = toneColor(seriesTone(shown));
  headline.set_text(chartHeadline(shown, total));
  styleLabel(headline, QvTheme::heading(22, color));
  caption.set_text(chartCaption(shown));
  styleLabel(caption, QvTheme::body(12, 400, palette::mutedText));
  std::vector<BarChart::Bar> out;
  if (list) {
    for (size_t i = 0; i < values.size(); ++i)
      out.push_back({chartBarHeight(values[i], peak), values[i] != 0 ? color.withOpacity(0.85) : palette::border,
                     std::nullopt, chartTooltip((*list)[i].day, values[i], shown)});
  }
  bars.setBars(std::move(out));
  area.set_visible_child(list ? "bars" : "loading");
}

}  // namespace quorvel::admin
