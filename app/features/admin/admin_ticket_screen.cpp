#include "features/admin/admin_ticket_screen.h"

#include <gtkmm/modelbutton.h>

#include "api/client.h"
#include "features/admin/admin_format.h"
#include "features/admin/admin_pieces.h"
#include "features/admin/user_card.h"
#include "features/support/support_chat.h"
#include "features/support/support_parts.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "state/app_state.h"

namespace quorvel::admin {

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
  menuButton.add(*Gtk::manage(new IconView(glyph::more(), 20, palette::mutedText)));
  menuButton.get_accessible()->set_name("Статус обращения");
  menuButton.set_tooltip_text("Статус обращения");
  for (const auto& e : kStatusEntries) {
    auto* item = Gtk::manage(new Gtk::ModelButton());
    item->property_text() = e.label;
    item->set_name(std::string("admin-ticket-status-") + e.status);
    std::string status = e.status;
    item->signal_clicked().connect([this, status] {
      menu.popdown();
      setStatus(status);
    });
    menuItems.pack_start(*item, false, false);
  }
  menuItems.set_margin_top(6);
  menuItems.set_margin_bottom(6);
  menuItems.show_all();
  menu.add(menuItems);
  menuButton.set_popover(menu);

  header = std::make_unique<SupportHeader>("Обращение #" + std::to_string(id), [this] { ctx.pages.pop(); },
                                           &menuButton);
  ApiClient& api = ctx.state.api;
  const long long ticket = id;
  SupportChat::Hooks hooks;
  hooks.header = [this](const SupportThread& thread) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<UserCard>(thread, open, [this](bool now) { open = now; });
  };
  hooks.thread = [this](const SupportThread& thread) {
    std::string wanted = ticketTitle(thread.ticket.id, thread.ticket.subject);
    if (wanted != titleText) {
      titleText = wanted;
      header->setTitle(titleText);
    }
  };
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

std::string AdminTicketScreen::title() const { return header->title(); }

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
    co_await conversation->reload();
  } catch (const std::exception& e) {
    ctx.pages.showMessage(statusFailure(e));
  }
}

}  // namespace quorvel::admin
