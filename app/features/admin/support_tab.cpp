/*
 * The staff support tab. The list's fetch requests tickets for the current query and status
 * together with the summary, stores the summary as counters, redraws them, and returns the
 * tickets. So the search, the filter chips and the reload after a ticket screen closes all refresh
 * the counters too. status starts at "active", which matches chip 0.
 */
#include "features/admin/support_tab.h"

#include "api/client.h"
#include "features/admin/admin_ticket_screen.h"
#include "features/admin/together.h"
#include "features/shared/support_parts.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "state/app_state.h"
#include "runtime/text.h"

namespace quorvel::admin {

// The order matters: chip index i sends kTicketFilters[i].value, and entry 0 is the tab's initial
// status.
const TicketFilter kTicketFilters[5] = {
    {"active", "Активные"}, {"open", "Новые"}, {"in_progress", "В работе"}, {"resolved", "Решённые"}, {"all", "Все"},
};

namespace {

std::vector<std::string> filterLabels() {
  std::vector<std::string> out;
  // The labels keep table order, so chip i and kTicketFilters[i] match.
  for (const auto& f : kTicketFilters) out.push_back(f.label);
  return out;
}

}  // namespace

AdminSupportTab::AdminSupportTab(PageContext& context)
    : TabScroll([this] { load(); }),
      ctx(context),
      search("Почта или тема", 400),
      chips(filterLabels(), 0),
      tickets([this]() { return fetch(); },
              [this](const SupportTicket& t) -> std::unique_ptr<Gtk::Widget> {
                return std::make_unique<SupportTicketTile>(t, [this, id = t.id] { openTicket(id); }, true);
              },
              40, 10) {
  set_name("admin-support");
  stats.set_homogeneous(true);
  search.set_name("admin-support-search");
  search.get_accessible()->set_name("Почта или тема");
  search.setOnQuery([this](const std::string& text) {
    // Stored trimmed, so surrounding spaces never reach the request.
    query = trimmed(text);
    load();
  });
  chips.set_name("admin-support-filters");
  // The chip already chosen loads again too (the chips say so).
  chips.setOnChoose([this](int i) { choose(i); });
  tickets.emptyState().set("Обращений нет 🎉", "");
  tickets.setOnReloadFailed([this](const std::string& sentence) { ctx.pages.showMessage(sentence); });
  column().pack_start(stats, false, false);
  column().pack_start(search, false, false);
  column().pack_start(chips, false, false);
  column().pack_start(tickets, false, false);
  show_all();
  // Before the first fetch there are no counters, so this call hides the stats row.
  showCounters();
  load();
}

void AdminSupportTab::choose(int index) {
  chips.select(index);
  // index is used unchecked and must be within 0 to 4.
  status = kTicketFilters[index].value;
  tickets.reset();
}

Task<std::vector<SupportTicket>> AdminSupportTab::fetch() {
  ApiClient& api = ctx.state.api;
  // The tickets go to the list; the summary replaces the counters.
  auto [list, summary] = co_await together(api.adminSupportTickets(query, status), api.adminSupportSummary());
  counters = summary;
  showCounters();
  co_return std::move(list);
}

void AdminSupportTab::showCounters() {
  clear(stats);
  if (counters) {
    stats.pack_start(*Gtk::manage(new Stat("Новые", counters->open, palette::accent)), true, true);
    stats.pack_start(*Gtk::manage(new Stat("В работе", counters->inProgress, palette::warning)), true, true);
    stats.pack_start(*Gtk::manage(new Stat("Не прочитано", counters->unread, palette::magenta)), true, true);
  }
  stats.show_all();
  // The row is hidden while no summary has arrived.
  stats.set_visible(counters.has_value());
}

void AdminSupportTab::openTicket(long long id) {
  // The reload passed with the screen is wrapped by tasks.guard.
  ctx.pages.push(std::make_unique<AdminTicketScreen>(ctx, id), tasks.guard([this] { load(); }));
}

}  // namespace quorvel::admin
