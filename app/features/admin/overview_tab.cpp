/*
 * The overview tab loads statistics and system figures as one pair through a LoadView. When the
 * pair arrives, showMetrics fills the view's content with a grid of eight metric cards and
 * showServer refills the server card's rows. Until then the server card shows a placeholder. The
 * chart card gets the client for its own loading and sends its failures to the message bar.
 */
#include "features/admin/overview_tab.h"

#include "api/client.h"
#include "kit/icons/console_icons.h"
#include "kit/icons/glyphs.h"
#include "kit/icons/settings_icons.h"
#include "kit/theme/text_roles.h"
#include "shell/page_stack.h"
#include "features/admin/together.h"

namespace quorvel::admin {

OverviewTab::OverviewTab(ApiClient& client, PageStack& pages)
    : api(client),
      figures([this]() { return together(api.adminStats(), api.adminSystem()); },
              [this](Gtk::Box& content, const Figures& f) {
                showMetrics(content, f.first);
                showServer(&f.second, &f.first);
              }),
      chart(client, [&pages](const std::string& sentence) { pages.showMessage(sentence); }) {
  set_name("admin-overview");
  setOnRefresh([this] { load(); });
  figures.setOnReloadFailed([&pages](const std::string& sentence) { pages.showMessage(sentence); });
  serverColumn.pack_start(*label("Главный сервер", text_roles::cardTitle()), Gtk::PACK_SHRINK);
  serverColumn.pack_start(serverRows, Gtk::PACK_SHRINK);
  serverCard.set_name("admin-server-card");
  serverCard.setChild(serverColumn);

  column().pack_start(figures, Gtk::PACK_SHRINK);
  column().pack_start(chart, Gtk::PACK_SHRINK);
  column().pack_start(serverCard, Gtk::PACK_SHRINK);
  show_all();
  // Null pointers make the server card show "нет данных" until the first figures arrive.
  showServer(nullptr, nullptr);
  load();
}

void OverviewTab::showMetrics(Gtk::Box& content, const AdminStats& s) {
  // Cleared first, so each reload replaces the grid instead of adding a second one.
  clear(content);
  auto* metrics = Gtk::manage(new Gtk::Grid());
  metrics->set_row_spacing(10);
  metrics->set_column_spacing(10);
  // Homogeneous columns give the two cards in a row equal width.
  metrics->set_column_homogeneous(true);
  metrics->set_name("admin-metrics");
  struct Cell {
    Icon icon;
    Color color;
    std::string value, caption;
  };
  const Cell cells[] = {
      {settings_icons::group(), palette::accent, std::to_string(s.usersTotal), "пользователей"},
      {console_icons::online(), palette::success, std::to_string(s.usersOnline24h), "онлайн за сутки"},
      {glyphs::check(), palette::success, std::to_string(s.usersPaid), "оплатили"},
      {console_icons::growth(), palette::violet, conversionText(s.usersPaid, s.usersTotal), "конверсия в оплату"},
      {console_icons::person(), palette::violet, std::to_string(s.usersActive), "с подпиской"},
      {console_icons::clock(), palette::warning, "+" + std::to_string(s.newUsers7d), "за 7 дней"},
      {console_icons::money(), palette::success, rub(s.revenueRub), "выручка всего"},
      {console_icons::money(), palette::accent, rub(s.revenue30dRub), "за 30 дней"},
  };
  int i = 0;
  for (const auto& c : cells) {
    auto* card = Gtk::manage(new MetricCard(c.icon, c.color, c.value, c.caption));
    // Two columns, filled row by row: i = 0..7 places cards at (0,0), (1,0), (0,1) and so on, up
    // to (1,3), which makes four rows.
    metrics->attach(*card, i % 2, i / 2);
    ++i;
  }
  content.pack_start(*metrics, Gtk::PACK_SHRINK);
}

void OverviewTab::showServer(const AdminSystem* system, const AdminStats* stats) {
  // Cleared so the placeholder or the previous figures are replaced, not stacked.
  clear(serverRows);
  if (!system) {
    serverRows.pack_start(*label("нет данных", text_roles::secondary()), Gtk::PACK_SHRINK);
  } else {
    for (const auto& bar : serverBars(*system))
      serverRows.pack_start(*Gtk::manage(new UsageBar(bar)), Gtk::PACK_SHRINK);
    for (const auto& [name, value] : serverPairs(*system, stats))
      serverRows.pack_start(*Gtk::manage(new Pair(name, value)), Gtk::PACK_SHRINK);
  }
  // The rows are added after the tab's show_all, so they are shown here.
  serverRows.show_all();
}

}  // namespace quorvel::admin
