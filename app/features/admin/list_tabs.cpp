/*
 * Three admin tabs built on loading lists. The servers and leads tabs each own one list made at
 * construction. A row's action (copy, reconnect, move) leads to a coroutine run by the tab's
 * PageTasks; it sends a write through pages.writes(), then reloads the list, or shows the error in
 * the message bar. The consents tab rebuilds its search field and list on each submitted search,
 * and the fetch holds its filter by value. All three lists get their empty text and reload-failure
 * handler from prepareList.
 */
#include "features/admin/list_tabs.h"

#include <glibmm/main.h>

#include "api/client.h"
#include "api/endpoints.h"
#include "features/admin/lead_card.h"
#include "features/admin/server_tile.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/clipboard.h"
#include "runtime/async.h"
#include "shell/page_stack.h"
#include "runtime/text.h"

namespace quorvel::admin {

namespace {

template <class T>
void prepareList(LoadList<T>& list, PageStack& pages, const std::string& emptyText) {
  list.emptyState().set(emptyText, "");
  // The handler keeps a reference to pages, so the page stack must outlive the list.
  list.setOnReloadFailed([&pages](const std::string& sentence) { pages.showMessage(sentence); });
}

// Puts err into the form that writes().start takes for turning a failure into a sentence.
std::string errSentence(const std::exception& e) { return err(e); }

}  // namespace

// ------------------------------------------------------------------ servers

AdminServersTab::AdminServersTab(ApiClient& client, PageStack& stack)
    : api(client),
      pages(stack),
      servers([this]() { return api.adminServers(); },
              [this](Gtk::Box& rows, const std::vector<AdminServer>& items) {
                for (const auto& s : items)
                  rows.pack_start(*Gtk::manage(new ServerTile(
                                      s,
                                      [this](const std::string& ip) {
                                        copyText(ip);
                                        pages.showMessage("IP скопирован", 4000);
                                      },
                                      [this](long long node) { reconnect(node); })),
                                  false, false);
              }) {
  set_name("admin-servers");
  setOnRefresh([this] { servers.load(); });
  auto* help = Gtk::manage(new GlassCard(Insets::all(14)));
  auto* text = label(
      "Новый сервер подключается на главном сервере одной командой:\nquorvel-servers add-exit <IP> <Город>\n"
      "Российский вход для белых списков:\nquorvel-servers add-entry <IP> <Город> --exit <IP выхода>",
      text_roles::secondary());
  text->set_selectable(true);
  help->setChild(*text);
  help->set_name("admin-servers-help");
  // Set before the first load at the end of the constructor, so an empty or failed first load
  // already uses this text and handler.
  prepareList(servers, pages, "Серверов нет");
  column().pack_start(*help, false, false);
  column().pack_start(servers, false, false);
  show_all();
  servers.load();
}

// Returns at once; the reconnect runs as a task held by tasks under the name "server reconnect".
void AdminServersTab::reconnect(long long nodeId) { tasks.run(reconnectNow(nodeId), "server reconnect"); }

Task<void> AdminServersTab::reconnectNow(long long nodeId) {
  // The reconnect is the application's: it goes through when the tab goes.
  Pending<void> asked = pages.writes().start(api.adminReconnectServer(nodeId), "server reconnect", errSentence);
  try {
    // The write started above the try; a failure surfaces here at co_await and goes to the message
    // bar instead of reloading.
    co_await asked;
    pages.showMessage("Переподключаем…", 4000);
    // The node needs a moment before its new state is worth showing.
    co_await sleep(3000);
    // The reload runs only after both the write and the pause succeed.
    servers.load();
  } catch (const std::exception& e) {
    pages.showMessage(err(e));
  }
}

// -------------------------------------------------------------------- leads

AdminLeadsTab::AdminLeadsTab(ApiClient& client, PageStack& stack)
    : api(client),
      pages(stack),
      leads([this]() { return api.adminLeads(); },
            [this](const AdminLead& l) -> std::unique_ptr<Gtk::Widget> {
              // The lead's id is captured by value, so a chip sends that id whatever the list
              // holds later.
              return std::make_unique<LeadCard>(l, [this, id = l.id](const std::string& status) { move(id, status); });
            },
            40, 10) {
  set_name("admin-leads");
  setOnRefresh([this] { leads.load(); });
  // The empty text is built from the API's domain.
  prepareList(leads, pages, leadsEmptyText(api.endpoints().domain()));
  column().pack_start(leads, false, false);
  show_all();
  leads.load();
}

void AdminLeadsTab::move(long long leadId, const std::string& status) {
  // moveNow takes status by value, so the coroutine frame keeps its own copy after the caller's
  // string is gone.
  tasks.run(moveNow(leadId, status), "lead status");
}

Task<void> AdminLeadsTab::moveNow(long long leadId, std::string status) {
  Pending<void> moved = pages.writes().start(api.adminSetLeadStatus(leadId, status), "lead status", errSentence);
  try {
    co_await moved;
    // A full reload brings the card's new status and the chips that go with it.
    leads.load();
  } catch (const std::exception& e) {
    pages.showMessage(err(e));
  }
}

// ----------------------------------------------------------------- consents

AdminConsentsTab::AdminConsentsTab(ApiClient& client, PageStack& stack) : api(client), pages(stack) {
  set_name("admin-consents");
  setOnRefresh([this] {
    // consents stays null until build runs, so the refresh checks it first.
    if (consents) consents->load();
  });
  build();
  show_all();
}

void AdminConsentsTab::submit(const std::string& text) {
  submitted = trimmed(text);
  build();
  // The new field carries the search on, where the person was typing.
  search->grab_focus();
  search->set_position(-1);
}

void AdminConsentsTab::build() {
  // The old widgets leave the column before the unique_ptrs below replace and destroy them.
  if (search) column().remove(*search);
  if (consents) column().remove(*consents);
  search = std::make_unique<Gtk::Entry>();
  search->set_name("admin-consents-search");
  search->set_placeholder_text("Поиск по почте");
  search->set_icon_from_icon_name("system-search-symbolic");
  search->get_accessible()->set_name("Поиск по почте");
  // The search that filters the list stays in view in its field.
  search->set_text(submitted);
  search->signal_activate().connect([this] {
    // Rebuilding removes the field whose handler runs now: do it after.
    std::string text = search->get_text();
    tasks.after(0, [this, text] { submit(text); });
  });
  // Copied so the fetch keeps the filter this list was built with.
  std::string filter = submitted;
  consents = std::make_unique<LoadList<AdminConsent>>(
      [this, filter]() { return api.adminConsents(filter); },
      [](const AdminConsent& c) -> std::unique_ptr<Gtk::Widget> { return std::make_unique<ConsentTile>(c); }, 40, 10);
  prepareList(*consents, pages, "Записей нет");
  column().pack_start(*search, false, false);
  column().pack_start(*consents, false, false);
  // These widgets come after the constructor's show_all, so each one is shown here.
  search->show();
  consents->show();
  consents->load();
}

}  // namespace quorvel::admin
