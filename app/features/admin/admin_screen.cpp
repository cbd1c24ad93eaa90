/*
 * Builds the staff console: a scaffold whose back action pops the page stack, holding a tab shell
 * with nine tab factories. Each factory makes its tab widget from the API client and the page
 * stack, except support, which takes the whole page context. The shell fills the column and opens
 * the first tab at once.
 */
#include "features/admin/admin_screen.h"

#include "features/admin/announcement_tab.h"
#include "features/admin/installs_tab.h"
#include "features/admin/list_tabs.h"
#include "features/admin/overview_tab.h"
#include "features/admin/payments_tab.h"
#include "features/admin/support_tab.h"
#include "features/admin/users_tab.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "state/app_state.h"

namespace quorvel {

// Index i names the tab added i-th below, so this order must match the addTab calls.
const char* const AdminScreen::kTabs[9] = {"Обзор",   "Поддержка", "Установки", "Серверы",    "Пользователи",
                                           "Платежи", "Заявки",    "Согласия",  "Уведомления"};

AdminScreen::AdminScreen(PageContext& context)
    : PageScaffold("Админ-панель", [&context] { context.pages.pop(); }, PageMargins{0, 8, 0}), ctx(context) {
  set_name("admin-screen");
  // Each tab scrolls by itself under the fixed header and tab row.
  scroller().set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_NEVER);
  backButton().get_parent()->set_margin_start(16);
  backButton().get_parent()->set_margin_end(16);
  // The factories capture these by reference, so the context that owns them must outlive the shell
  // and the tabs it builds.
  ApiClient& api = ctx.state.api;
  PageStack& pages = ctx.pages;
  using W = std::unique_ptr<Gtk::Widget>;
  shell.addTab(kTabs[0], [&api, &pages]() -> W { return std::make_unique<admin::OverviewTab>(api, pages); });
  // Support needs the whole context, so this factory captures `this` and reads `ctx`.
  shell.addTab(kTabs[1], [this]() -> W { return std::make_unique<admin::AdminSupportTab>(ctx); });
  shell.addTab(kTabs[2], [&api, &pages]() -> W { return std::make_unique<admin::AdminInstallsTab>(api, pages); });
  shell.addTab(kTabs[3], [&api, &pages]() -> W { return std::make_unique<admin::AdminServersTab>(api, pages); });
  shell.addTab(kTabs[4], [&api, &pages]() -> W { return std::make_unique<admin::UsersTab>(api, pages); });
  shell.addTab(kTabs[5], [&api, &pages]() -> W { return std::make_unique<admin::PaymentsTab>(api, pages); });
  shell.addTab(kTabs[6], [&api, &pages]() -> W { return std::make_unique<admin::AdminLeadsTab>(api, pages); });
  shell.addTab(kTabs[7], [&api, &pages]() -> W { return std::make_unique<admin::AdminConsentsTab>(api, pages); });
  shell.addTab(kTabs[8], [&api, &pages]() -> W {
    // The announcement tab gets the stack's writes rather than its own, and its snack forwards
    // text to the page stack's message.
    return std::make_unique<admin::AnnouncementTab>(api, pages.writes(), [&pages](const std::string& text) { pages.showMessage(text); });
  });
  shell.set_vexpand(true);
  column().pack_start(shell, true, true);
  // Opens "Обзор", building only that tab's content before the screen shows.
  shell.showTab(0);
  show_all();
}

}  // namespace quorvel
