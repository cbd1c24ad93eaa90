/*
 * Builds the support entry page: a header, an invitation card with buttons for a new ticket and
 * for the bot, and a LoadList of the user's tickets inside a pull-to-refresh scroll. The list's
 * loader fetches tickets through the API and also starts a badge refresh. Each ticket becomes a
 * SupportTicketTile that opens its chat through the router. load runs on construction, on the pull
 * gesture, whenever a write on the page stack ends, and on every map after the first.
 */
#include "features/support/support_screen.h"

#include "kit/icons/support_icons.h"
#include "kit/layout/pull_to_refresh.h"
#include "kit/theme/metrics.h"
#include "kit/theme/styles.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "runtime/async.h"
#include "shell/host_services.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel {

SupportScreen::SupportScreen(PageContext& context)
    : ctx(context),
      header("Поддержка", [this] { ctx.pages.pop(); }),
      writeButton("Написать в поддержку", [this] { openNewTicket(); }),
      telegramButton("или в Telegram: @QuorvelVPN_support_bot", QvTheme::body(13.5, 600, palette::accent)),
      tickets(
          [this]() -> Task<std::vector<SupportTicket>> {
            auto list = co_await ctx.state.api.supportTickets();
            // The badge follows what the server now counts as unread.
            spawn(ctx.state.refreshSupport(), "support badge");
            co_return list;
          },
          [this](const SupportTicket& t) -> std::unique_ptr<Gtk::Widget> {
            // false selects the user view of the tile rather than the staff view.
            return std::make_unique<SupportTicketTile>(t, [this, t] { openTicket(t); }, false);
          },
          40, 10) {
  set_name("support-screen");
  column.pack_start(header, false, false);

  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll.set_vexpand(true);
  scroll.get_style_context()->add_class(styles::transparent);
  list.set_margin_start(metrics::pageSide);
  list.set_margin_end(metrics::pageSide);
  list.set_margin_top(12);
  list.set_margin_bottom(metrics::pageBottom);
  scroll.add(list);
  if (auto* viewport = scroll.get_child()) viewport->get_style_context()->add_class(styles::transparent);
  pullToRefresh(scroll, [this] { load(); });
  column.pack_start(scroll, true, true);

  invitationTitle.set_text("Что-то не работает?");
  invitationTitle.set_xalign(0);
  styleLabel(invitationTitle, QvTheme::heading(17));
  invitationText.set_text("Напишите нам — ответим здесь же. Об ответе придёт уведомление и письмо на почту.");
  invitationText.set_xalign(0);
  invitationText.set_line_wrap(true);
  styleLabel(invitationText, QvTheme::body(14, 400, palette::mutedText));
  writeButton.set_name("write-button");
  writeButton.set_margin_top(6);
  telegramButton.set_name("telegram-button");
  telegramButton.set_halign(Gtk::ALIGN_CENTER);
  telegramButton.signal_clicked().connect([this] { ctx.host.openUrl(kBotUrl); });
  invitationBox.pack_start(invitationTitle, false, false);
  invitationBox.pack_start(invitationText, false, false);
  invitationBox.pack_start(writeButton, false, false);
  invitationBox.pack_start(telegramButton, false, false);
  invitation.setChild(invitationBox);
  invitation.set_name("support-invitation");
  list.pack_start(invitation, false, false);

  tickets.set_name("support-tickets");
  auto* caption = Gtk::manage(new Kicker("Ваши обращения"));
  caption->set_halign(Gtk::ALIGN_START);
  caption->set_margin_top(8);
  tickets.rows().set_spacing(10);
  tickets.rows().pack_start(*caption, false, false);
  tickets.emptyState().set("Обращений пока нет", "", support_icons::conversation());
  // Reload failures reach the person as a page message.
  tickets.setOnReloadFailed([this](const std::string& sentence) { ctx.pages.showMessage(sentence); });
  list.pack_start(tickets, false, false);

  setChild(column);
  show_all();
  // The first load starts here, so the list is filling before the page is first shown.
  load();
  // A ticket or a reply sent from a page already closed lands in the list.
  writesEnded = ctx.pages.writes().onEnded([this] { load(); });
}

SupportScreen::~SupportScreen() = default;

void SupportScreen::load() { tickets.load(); }

void SupportScreen::on_map() {
  AuroraBackground::on_map();
  // Back in view: the page above has ended (and may have changed a ticket).
  if (shownBefore) load();
  // Set after the check, so the first map, which follows the constructor's own load, does not load
  // a second time.
  shownBefore = true;
}

void SupportScreen::openNewTicket() { ctx.router.openNewTicket(); }

// The subject goes along with the id to the ticket page.
void SupportScreen::openTicket(const SupportTicket& ticket) { ctx.router.openTicket(ticket.id, ticket.subject); }

}  // namespace quorvel
