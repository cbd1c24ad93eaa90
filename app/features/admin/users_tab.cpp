#include "features/admin/users_tab.h"

#include "api/client.h"
#include "features/admin/user_sheet.h"
#include "features/admin/user_tile.h"
#include "shell/page_stack.h"
#include "runtime/text.h"

namespace quorvel::admin {

UsersTab::UsersTab(ApiClient& client, PageStack& stack)
    : TabScroll([this] { load(); }),
      api(client),
      pages(stack),
      search("Поиск по email…", 400),
      users([this]() { return api.adminUsers(trimmed(search.query())); },
            [this](const AdminUser& u) -> std::unique_ptr<Gtk::Widget> {
              return std::make_unique<UserTile>(u, [this, user = u] { openSheet(user); });
            },
            40, 8) {
  set_name("admin-users");
  search.set_name("admin-users-search");
  search.get_accessible()->set_name("Поиск по email");
  // The field's timer dies with the tab, so a search typed just before
  // leaving never loads.
  search.setOnQuery([this](const std::string&) { load(); });
  users.emptyState().set("Никого не нашли", "");
  users.setOnReloadFailed([this](const std::string& sentence) { pages.showMessage(sentence); });
  column().pack_start(search, Gtk::PACK_SHRINK);
  column().pack_start(users, Gtk::PACK_SHRINK);
  show_all();
  load();
}

void UsersTab::openSheet(const AdminUser& user) {
  auto sheet = std::make_unique<UserSheet>(api, pages, user);
  // Whatever happened in the sheet, the list shows the backend's state now.
  sheet->addOnClosed(tasks.guard([this] { load(); }));
  pages.present(std::move(sheet));
}

}  // namespace quorvel::admin
