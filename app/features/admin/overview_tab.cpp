#include "features/admin/overview_tab.h"

#include "api/client.h"
#include "features/admin/together.h"

namespace quorvel::admin {

OverviewTab::OverviewTab(ApiClient& client) : api(client), chart(client) {
  set_name("admin-overview");
  setOnRefresh([this] { load(); });
  metrics.set_row_spacing(10);
  metrics.set_column_spacing(10);
  metrics.set_column_homogeneous(true);
  metrics.set_name("admin-metrics");
  serverColumn.pack_start(*label("Главный сервер", QvTheme::body(15, 700)), Gtk::PACK_SHRINK);
  serverColumn.pack_start(serverRows, Gtk::PACK_SHRINK);
  serverCard.set_name("admin-server-card");
  serverCard.setChild(serverColumn);

  column().pack_start(errorSlot, Gtk::PACK_SHRINK);
  column().pack_start(loader, Gtk::PACK_SHRINK);
  column().pack_start(metrics, Gtk::PACK_SHRINK);
  column().pack_start(chart, Gtk::PACK_SHRINK);
  column().pack_start(serverCard, Gtk::PACK_SHRINK);
  show_all();
  rebuild();
  load();
}

void OverviewTab::load() {
  errorText.clear();
  rebuild();
  tasks.run(fetch(), "overview load");
}

Task<void> OverviewTab::fetch() {
  try {
    auto [stats, system] = co_await together(api.adminStats(), api.adminSystem());
    statsRecord = std::move(stats);
    systemRecord = std::move(system);
  } catch (const std::exception& e) {
    errorText = err(e);
  }
  rebuild();
}

void OverviewTab::rebuild() {
  clear(errorSlot);
  if (!errorText.empty()) errorSlot.pack_start(*Gtk::manage(new ErrorCard(errorText, retry())), Gtk::PACK_SHRINK);
  errorSlot.show_all();
  loader.set_visible(!statsRecord && errorText.empty());

  for (Gtk::Widget* w : metrics.get_children()) {
    metrics.remove(*w);
    delete w;
  }
  if (statsRecord) {
    const AdminStats& s = *statsRecord;
    struct Cell {
      Icon icon;
      Color color;
      std::string value, caption;
    };
    const Cell cells[] = {
        {glyph::users(), palette::accent, std::to_string(s.usersTotal), "пользователей"},
        {glyph::online(), palette::success, std::to_string(s.usersOnline24h), "онлайн за сутки"},
        {glyph::check(), palette::success, std::to_string(s.usersPaid), "оплатили"},
        {glyph::growth(), palette::violet, conversionText(s.usersPaid, s.usersTotal), "конверсия в оплату"},
        {glyph::person(), palette::violet, std::to_string(s.usersActive), "с подпиской"},
        {glyph::clock(), palette::warning, "+" + std::to_string(s.newUsers7d), "за 7 дней"},
        {glyph::money(), palette::success, rub(s.revenueRub), "выручка всего"},
        {glyph::money(), palette::accent, rub(s.revenue30dRub), "за 30 дней"},
    };
    int i = 0;
    for (const auto& c : cells) {
      auto* card = Gtk::manage(new MetricCard(c.icon, c.color, c.value, c.caption));
      metrics.attach(*card, i % 2, i / 2);
      ++i;
    }
  }
  metrics.set_visible(statsRecord.has_value());
  metrics.show_all();

  clear(serverRows);
  if (!systemRecord) {
    serverRows.pack_start(*label("нет данных", QvTheme::body(13, 400, palette::mutedText)), Gtk::PACK_SHRINK);
  } else {
    for (const auto& bar : serverBars(*systemRecord))
      serverRows.pack_start(*Gtk::manage(new UsageBar(bar)), Gtk::PACK_SHRINK);
    for (const auto& [name, value] : serverPairs(*systemRecord, statsRecord ? &*statsRecord : nullptr))
      serverRows.pack_start(*Gtk::manage(new Pair(name, value)), Gtk::PACK_SHRINK);
  }
  serverRows.show_all();
}

}  // namespace quorvel::admin
