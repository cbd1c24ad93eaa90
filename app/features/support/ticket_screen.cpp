/*
 * Builds the page for one ticket's chat: a column with the header over a SupportChat bound to
 * ticket `id`. The header's back action pops this page off the page stack. The chat loads the
 * thread and sends replies through the app state's API, and after each load it refreshes the
 * support count in the background.
 */
#include "features/support/ticket_screen.h"

#include "runtime/async.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "state/app_state.h"

namespace quorvel {

TicketScreen::TicketScreen(PageContext& context, long long ticketId, const std::string& title, unsigned refreshMs)
    : ctx(context),
      id(ticketId),
      header(title, [this] { ctx.pages.pop(); }),
      conversation(
          context, [this]() { return ctx.state.api.supportThread(id); },
          [this](std::string text, std::optional<Bytes> picture) {
            return ctx.state.api.supportReply(id, std::move(text), std::move(picture));
          },
          false, SupportChat::Hooks{.loaded = [this] { spawn(ctx.state.refreshSupport(), "support badge"); }},
          refreshMs) {
  set_name("ticket-screen");
  column.pack_start(header, false, false);
  column.pack_start(conversation, true, true);
  setChild(column);
  show_all();
}

}  // namespace quorvel
