#include "shell/desktop_alerts.h"

#include <glib.h>

#include "platform/desktop_notifier.h"
#include "platform/window_control.h"
#include "runtime/async.h"
#include "shell/router.h"
#include "state/app_state.h"

namespace quorvel {

DesktopAlerts::DesktopAlerts(AppState& s, DesktopNotifier& n, std::function<bool()> f, WindowControl& w, Router& r,
                             unsigned supportPollMs)
    : state(s), notifier(n), focused(std::move(f)), window(w), router(r), lastUnread(s.supportUnread) {
  notifier.onActivated([this](const std::string& id) { activated(id); });
  listening = state.addListener([this] { onChange(); });
  dropped = state.onDroppedByItself([this] { onDropped(); });
  // The desktop client gets no pushes: the unread count is asked for while
  // nobody looks at the window, so that an answer can be told at all.
  pollTimer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, supportPollMs,
      +[](gpointer self) -> gboolean {
        auto* alerts = static_cast<DesktopAlerts*>(self);
        if (alerts->state.notificationsOn() && alerts->state.isAuthorized() && !alerts->focused())
          spawn(alerts->state.refreshSupport(), "support check");
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
}

DesktopAlerts::~DesktopAlerts() {
  if (pollTimer) g_source_remove(pollTimer);
  notifier.onActivated(nullptr);
}

void DesktopAlerts::withdraw(const char* id, bool& shown) {
  if (!shown) return;
  shown = false;
  notifier.withdraw(id);
}

void DesktopAlerts::onChange() {
  const bool on = state.notificationsOn() && state.isAuthorized();
  const int unread = state.supportUnread;
  const bool rose = unread > lastUnread;
  lastUnread = unread;

  // The connection coming back (or the person's own connect) takes the
  // drop's notification back.
  if (state.status != VpnStatus::disconnected) withdraw(kConnection, dropShown);

  if (!on) {
    withdraw(kSupport, supportShown);
    withdraw(kConnection, dropShown);
    return;
  }
  // Support: a rise while the person looks elsewhere is told; a fall below
  // what was told means the answer was read.
  if (supportShown && unread < supportShownAt) withdraw(kSupport, supportShown);
  if (rose && !focused() && !lookingUp) spawn(announceReply(), "support notification");
}

void DesktopAlerts::onDropped() {
  // Told as it happens: a drop seen while the window was in front stays
  // untold.
  if (!state.notificationsOn() || !state.isAuthorized() || focused()) return;
  dropShown = true;
  notifier.send(kConnection, "Не подключено", state.lastError.value_or(""));
}

Task<void> DesktopAlerts::announceReply() {
  AliveToken alive = liveness.token();
  lookingUp = true;
  std::vector<SupportTicket> tickets;
  try {
    tickets = co_await state.api.supportTickets();
  } catch (const std::exception&) {
    // Background work: the next rise tries again.
  }
  if (!alive) co_return;
  lookingUp = false;
  // The newest ticket with an unread answer is the one to open.
  const SupportTicket* newest = nullptr;
  for (const auto& t : tickets)
    if (t.unread > 0 && (!newest || t.updatedAt > newest->updatedAt)) newest = &t;
  const int unread = state.supportUnread;
  if (!newest || unread == 0 || !state.notificationsOn() || focused()) co_return;
  ticket = Ticket{newest->id, newest->subject};
  supportShown = true;
  supportShownAt = unread;
  notifier.send(kSupport, "Поддержка ответила", newest->subject);
}

void DesktopAlerts::raiseWindow() {
  if (window.isMinimized()) window.restore();
  window.show();
  window.focus();
}

void DesktopAlerts::activated(const std::string& id) {
  if (id == kSupport) {
    supportShown = false;
    raiseWindow();
    if (ticket && state.isAuthorized()) router.openTicket(ticket->id, ticket->subject);
  } else if (id == kConnection) {
    dropShown = false;
    raiseWindow();
  }
}

}  // namespace quorvel
