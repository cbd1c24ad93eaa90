/*
 * Builds the staff view of one support ticket: a header titled with the ticket number and a status
 * menu, above a SupportChat wired to the admin thread and reply calls. Chat hooks add a user card
 * whose expanded flag lives in this screen, and retitle the header from each loaded thread. A
 * chosen status starts a write through the page stack's writes, then reloads the chat.
 */
#include "features/admin/admin_ticket_screen.h"


#include "api/client.h"
#include "features/admin/admin_format.h"
#include "features/admin/admin_pieces.h"
#include "features/admin/user_card.h"
#include "features/shared/support_chat.h"
#include "features/shared/support_parts.h"
#include "kit/icons/support_icons.h"
#include "kit/overlay/menu_popover.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "state/app_state.h"

namespace quorvel::admin {

// Menu order follows this array; the second field is the status string sent to the server.
const StatusEntry kStatusEntries[3] = {
    {"В работе", "in_progress"},
    {"Решено", "resolved"},
    {"Открыть снова", "open"},
};

AdminTicketScreen::AdminTicketScreen(PageContext& context, long long ticketId) : ctx(context), id(ticketId) {
  set_name("admin-ticket-screen");
  menuButton.set_name("admin-ticket-menu");
  menuButton.set_relief(Gtk::RELIEF_NONE);
  menuButton.get_style_context()->add_class("qv-icon-button");
  menuButton.add(*Gtk::manage(new IconView(support_icons::more(), 20, palette::mutedText)));
  menuButton.get_accessible()->set_name("Статус обращения");
  MenuPopover menu(menuButton, "Статус обращения");
  for (const auto& e : kStatusEntries) {
    // Each entry's callback captures its own copy of the status.
    std::string status = e.status;
    menu.add(e.label, [this, status] { setStatus(status); }, palette::text,
             std::string("admin-ticket-status-") + e.status);
  }

  // The header is made before the chat, because the thread hook calls header->setTitle.
  header = std::make_unique<SupportHeader>("Обращение #" + std::to_string(id), [this] { ctx.pages.pop(); },
                                           &menuButton);
  ApiClient& api = ctx.state.api;
  const long long ticket = id;
  SupportChat::Hooks hooks;
  hooks.header = [this](const SupportThread& thread) -> std::unique_ptr<Gtk::Widget> {
    // The card starts from the stored flag and reports toggles back, so a card rebuilt on reload
    // keeps the same expanded state.
    return std::make_unique<UserCard>(thread, open, [this](bool now) { open = now; });
  };
  hooks.thread = [this](const SupportThread& thread) {
    std::string wanted = ticketTitle(thread.ticket.id, thread.ticket.subject);
    // The header is retitled only when the title changes, not on every refresh.
    if (wanted != titleText) {
      titleText = wanted;
      header->setTitle(titleText);
    }
  };
  // The loader and the replier capture the client by reference and the ticket id by value.
  conversation = std::make_unique<SupportChat>(
      ctx, [&api, ticket]() { return api.adminSupportThread(ticket); },
      [&api, ticket](std::string text, std::optional<Bytes> picture) {
        return api.adminSupportReply(ticket, std::move(text), std::move(picture));
      },
      true, std::move(hooks));
  conversation->set_vexpand(true);
  column.pack_start(*header, false, false);
  column.pack_start(*conversation, true, true);
  setChild(column);
  get_accessible()->set_name("Обращение #" + std::to_string(id));
  show_all();
}

AdminTicketScreen::~AdminTicketScreen() = default;

// Until a thread arrives this is "Обращение #id"; afterwards it is the last ticketTitle the thread
// hook set.
std::string AdminTicketScreen::title() const { return header->title(); }

// The task runs in this screen's tasks under the name "ticket status".
void AdminTicketScreen::setStatus(const std::string& status) { tasks.run(setStatusNow(status), "ticket status"); }

// The failure as it renders itself, "Exception: " included.
std::string statusFailure(const std::exception& e) { return quorvel::textOf(e); }

Task<void> AdminTicketScreen::setStatusNow(std::string status) {
  // The new status is the application's to set, whether or not this screen
  // stays open.
  Pending<void> changed = ctx.pages.writes().start(ctx.state.api.adminSupportStatus(id, status), "ticket status",
                                                   statusFailure);
  try {
    co_await changed;
    // The chat reloads only after the write succeeds; a failed write skips the reload and shows
    // its message instead.
    co_await conversation->reload();
  } catch (const std::exception& e) {
    ctx.pages.showMessage(statusFailure(e));
  }
}

}  // namespace quorvel::admin
