// Scenes of the staff console: every tab, the user sheet, the detail sheet
// and the dialogs, signed in as the local backend's staff account.
#include <gtkmm/modelbutton.h>

#include "features/admin/admin_screen.h"
#include "features/admin/list_tabs.h"
#include "features/admin/overview_tab.h"
#include "features/admin/admin_ticket_screen.h"
#include "features/admin/support_tab.h"
#include "features/admin/user_card.h"
#include "features/shared/support_chat.h"
#include "features/admin/user_detail_sheet.h"
#include "features/admin/user_sheet.h"
#include "features/admin/user_tile.h"
#include "features/admin/users_tab.h"
#include "features/home/home_screen.h"
#include "kit/overlay/dialog.h"
#include "scene_world.h"

namespace quorvel::screenshots {
namespace {

// Whether a descendant of `root` is a T (shown or not).
template <class T>
T* firstOf(Gtk::Widget& root) {
  // Searches depth-first in pre-order: `root` itself is checked before its children, and children
  // in `get_children()` order. The first match is returned whether or not it is shown, or null
  // when the subtree holds no T.
  if (auto* t = dynamic_cast<T*>(&root)) return t;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children())
      if (T* found = firstOf<T>(*child)) return found;
  return nullptr;
}

// Returns true when no widget named "loading" in the subtree is mapped. A subtree with no loader
// at all counts as ready at once, and so does a loader that exists but is hidden.
bool spinnerGone(Gtk::Widget& root) {
  // Loaders are named; a tab is ready when none is mapped.
  std::function<bool(Gtk::Widget&)> busy = [&](Gtk::Widget& w) {
    // Checks mapped rather than merely visible, so a loader whose parent is hidden does not hold
    // the wait.
    if (w.get_name() == "loading" && w.get_mapped()) return true;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children())
        if (busy(*child)) return true;
    return false;
  };
  return !busy(root);
}

// The console over the staff account's home page, on tab `tab`; `then`
// drives it further once the tab has loaded.
std::unique_ptr<SceneView> consoleScene(int tab, std::function<void(World&, AdminScreen&)> then = {}) {
  // The first scene that needs the local backend starts it here, and later calls return the same
  // instance. `World` below reads its endpoints.
  Backend::get();
  World w;
  w.signIn("staff@quorvel.test");
  auto scene = std::make_unique<PageScene>(w, new HomeScreen(w.context()));
  // `World` holds only pointers, so this copy shares the client, state, page stack and router with
  // the scene. It runs from `shown()`, after the window has been laid out and drawn once.
  scene->after = [w, tab, then]() mutable {
    w.router->openAdmin();
    // If the top page is not an `AdminScreen` (for example, sign-in did not give a staff account),
    // the scene keeps the home page as it is.
    auto* screen = dynamic_cast<AdminScreen*>(w.pages->top());
    if (!screen) return;
    screen->tabs().showTab(tab);
    // Waits up to 10 s for the tab's content to exist with no loader mapped. On timeout it goes
    // on, so the picture may still show a loader.
    waitFor([&] { return screen->tabs().content() && spinnerGone(*screen->tabs().content()); }, 10000);
    // Cards fade in; let the last frames land.
    waitFor([] { return false; }, 300);
    // The extra step runs only after the tab has loaded, and the following 300 ms let whatever it
    // opened draw.
    if (then) then(w, *screen);
    waitFor([] { return false; }, 300);
  };
  return scene;
}

// Null when the shown tab is not the users tab, so each caller checks the result.
admin::UsersTab* usersTab(AdminScreen& s) { return dynamic_cast<admin::UsersTab*>(s.tabs().content()); }

// The user sheet of user@quorvel.test.
void openUserSheet(World& w, AdminScreen& s) {
  auto* tab = usersTab(s);
  if (!tab) return;
  // Setting the text starts the tab's search; the wait below then gets the default 20 s.
  tab->searchField().set_text("user@quorvel.test");
  waitFor([&] {
    auto* tile = firstOf<admin::UserTile>(*tab);
    // Requiring both the tile's accessible name and `!loading()` keeps the wait from passing on a
    // tile left over from the unfiltered list.
    return tile && tile->get_accessible()->get_name() == "user@quorvel.test" && !tab->loading();
  });
  // If the wait timed out, this taps whatever tile comes first, or none.
  if (auto* tile = firstOf<admin::UserTile>(*tab)) tile->tap();
  // A non-null top layer is the sign that the sheet opened.
  waitFor([&] { return w.pages->topLayer() != nullptr; }, 3000);
}

// Matches a widget by both its name "admin-user-action" and its accessible name. A match that is
// not a `Gtk::Button` yields null, and the search then goes on with the next sibling.
Gtk::Button* chip(Gtk::Widget& root, const std::string& text) {
  std::function<Gtk::Button*(Gtk::Widget&)> find = [&](Gtk::Widget& w) -> Gtk::Button* {
    if (w.get_name() == "admin-user-action" && w.get_accessible()->get_name() == text)
      return dynamic_cast<Gtk::Button*>(&w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children())
        if (auto* b = find(*child)) return b;
    return nullptr;
  };
  return find(root);
}

// Default window width and height for the console scenes.
constexpr int kW = 480, kH = 1000;

// Each registration gives a scene name, the window width and height, and a factory. The argument
// to `consoleScene` is the index of the console tab to show.
SceneRegistration regOverview({"admin-overview", kW, 1400, [] { return consoleScene(0); }});
SceneRegistration regOverviewRevenue({"admin-overview-revenue-90-days", kW, 1000, [] {
                                        return consoleScene(0, [](World&, AdminScreen& s) {
                                          auto* tab = dynamic_cast<admin::OverviewTab*>(s.tabs().content());
                                          if (!tab) return;
                                          // Switches the chart to the revenue series over 90 days,
                                          // then waits for the chart card to finish loading.
                                          tab->chartCard().setSeries(admin::Series::revenue);
                                          tab->chartCard().setPeriod(90);
                                          waitFor([&] { return !tab->chartCard().loading(); });
                                          auto adj = tab->get_vadjustment();
                                          // Setting the value to the upper bound scrolls to the
                                          // end: GTK clamps it to upper minus the page size.
                                          adj->set_value(adj->get_upper());
                                        });
                                      }});
SceneRegistration regInstalls({"admin-installs", kW, 1600, [] { return consoleScene(2); }});
SceneRegistration regServers({"admin-servers", kW, 1500, [] { return consoleScene(3); }});
SceneRegistration regUsers({"admin-users", kW, kH, [] { return consoleScene(4); }});
SceneRegistration regPayments({"admin-payments", kW, kH, [] { return consoleScene(5); }});
SceneRegistration regLeads({"admin-leads", kW, kH, [] { return consoleScene(6); }});
SceneRegistration regConsents({"admin-consents", kW, kH, [] { return consoleScene(7); }});
SceneRegistration regAnnouncement({"admin-announcement", kW, kH, [] { return consoleScene(8); }});
// The overview again, in a 420×640 window.
SceneRegistration regSmall({"admin-overview-smallest-window", 420, 640, [] { return consoleScene(0); }});

SceneRegistration regUserSheet({"admin-user-sheet", kW, kH, [] {
                                  return consoleScene(4, [](World& w, AdminScreen& s) { openUserSheet(w, s); });
                                }});
SceneRegistration regUserDetail({"admin-user-detail-sheet", kW, kH, [] {
                                   return consoleScene(4, [](World& w, AdminScreen& s) {
                                     openUserSheet(w, s);
                                     if (auto* sheet = w.pages->topLayer())
                                       if (auto* b = chip(*sheet, "Подробнее")) b->clicked();
                                     waitFor([&] {
                                       auto* d = dynamic_cast<admin::UserDetailSheet*>(w.pages->topLayer());
                                       // Both conditions are needed: the top layer must have
                                       // become the detail sheet, and that sheet must report its
                                       // data loaded.
                                       return d && d->loaded();
                                     });
                                   });
                                 }});
SceneRegistration regDeviceLimit({"admin-device-limit-dialog", kW, kH, [] {
                                    return consoleScene(4, [](World& w, AdminScreen& s) {
                                      openUserSheet(w, s);
                                      if (auto* sheet = w.pages->topLayer())
                                        if (auto* b = chip(*sheet, "Лимит устройств")) b->clicked();
                                    });
                                  }});
SceneRegistration regDelete({"admin-delete-user-dialog", kW, kH, [] {
                               return consoleScene(4, [](World& w, AdminScreen& s) {
                                 openUserSheet(w, s);
                                 if (auto* sheet = w.pages->topLayer())
                                   if (auto* b = chip(*sheet, "Удалить")) b->clicked();
                               });
                             }});
SceneRegistration regUnlink({"admin-unlink-device-dialog", kW, kH, [] {
                               return consoleScene(4, [](World& w, AdminScreen& s) {
                                 openUserSheet(w, s);
                                 if (auto* sheet = w.pages->topLayer())
                                   if (auto* b = chip(*sheet, "Подробнее")) b->clicked();
                                 admin::UserDetailSheet* d = nullptr;
                                 waitFor([&] {
                                   d = dynamic_cast<admin::UserDetailSheet*>(w.pages->topLayer());
                                   return d && d->loaded();
                                 });
                                 if (!d) return;
                                 // Looks the button up by widget name with `findNamed`. Nothing is
                                 // clicked if the widget is missing or is not a button.
                                 if (auto* b = dynamic_cast<Gtk::Button*>(findNamed(*d, "admin-detail-unlink")))
                                   b->clicked();
                               });
                             }});
SceneRegistration regFailedChip({"admin-user-sheet-failed-action", kW, kH, [] {
                                   return consoleScene(4, [](World& w, AdminScreen& s) {
                                     openUserSheet(w, s);
                                     auto* sheet = dynamic_cast<admin::UserSheet*>(w.pages->topLayer());
                                     if (!sheet) return;
                                     // A limit the backend refuses: the sheet stays with the message.
                                     long long id = sheet->user().id;
                                     ApiClient* api = w.api;
                                     // Passes the client task straight to the sheet's `run`,
                                     // together with a callable returning an empty string. The
                                     // picture depends on the backend refusing this value.
                                     sheet->run(api->adminSetDeviceLimit(id, 500), [] { return std::string(); });
                                     // Waits until the sheet is no longer busy, so the result of
                                     // the refused call is what gets drawn.
                                     waitFor([&] { return !sheet->busy(); });
                                   });
                                 }});

SceneRegistration regSupport({"admin-support", kW, kH, [] { return consoleScene(1); }});

// The ticket with pictures from both sides and a diagnostic record, the
// author's card open.
SceneRegistration regStaffChat({"admin-staff-chat", kW, 1200, [] {
                                  return consoleScene(1, [](World& w, AdminScreen& s) {
                                    auto* tab = dynamic_cast<admin::AdminSupportTab*>(s.tabs().content());
                                    if (!tab) return;
                                    // An id of 0 means no ticket was found; the early return
                                    // further down relies on real ids being non-zero.
                                    long long id = 0;
                                    bool done = false;
                                    // The task writes through pointers to these locals. The wait
                                    // below keeps this frame alive until `done` is set.
                                    auto find = [](ApiClient* api, long long* id, bool* done) -> Task<void> {
                                      try {
                                        // Looks up tickets matching this text with the "all"
                                        // filter and keeps the first one.
                                        auto list = co_await api->adminSupportTickets("Не подключается", "all");
                                        if (!list.empty()) *id = list.front().id;
                                      } catch (const std::exception&) {
                                      }
                                      *done = true;
                                    };
                                    spawn(find(w.api, &id, &done), "scene ticket");
                                    waitFor([&] { return done; });
                                    if (!id) return;
                                    tab->openTicket(id);
                                    // Expects `openTicket` to have pushed the ticket screen by the
                                    // time it returns; otherwise the scene stays on the list.
                                    auto* screen = dynamic_cast<admin::AdminTicketScreen*>(w.pages->top());
                                    if (!screen) return;
                                    // Waits for the chat thread to exist, then gives 500 ms for
                                    // the pictures in it to draw.
                                    waitFor([&] { return screen->chat().thread() != nullptr; });
                                    waitFor([] { return false; }, 500);
                                    // Taps the first user card on the ticket screen to open it.
                                    if (auto* card = firstOf<admin::UserCard>(*screen)) card->tap();
                                  });
                                }});

}  // namespace
}  // namespace quorvel::screenshots
