/*
 * Builds each destination's page and hands it to the page stack, which pushes full screens,
 * presents sheets or replaces the top page. Every page gets the same context (state, this router,
 * the page stack and host services), so any screen can open further pages through it. Tour replay
 * always goes to the home screen at the bottom of the stack. closeAndStartTour pops the top page
 * first and starts the tour only after a short delay.
 */
#include "shell/router.h"

#include "features/admin/admin_screen.h"
#include "features/apps/apps_screen.h"
#include "features/corp/corp_screen.h"
#include "features/home/home_screen.h"
#include "features/referral/referral_sheet.h"
#include "features/servers/server_sheet.h"
#include "features/settings/settings_screen.h"
#include "features/support/new_ticket_screen.h"
#include "features/support/support_screen.h"
#include "features/support/ticket_screen.h"
#include "kit/overlay/tour_view.h"
#include "runtime/async.h"
#include "shell/page_stack.h"

namespace quorvel {

namespace {
// Long enough for the closing page's transition to finish.
constexpr unsigned kTourAfterCloseMs = 350;
}  // namespace

// ctx holds a reference to this router, so screens built from ctx navigate by calling back into
// it.
Router::Router(AppState& state, PageStack& pages, HostServices& host) : ctx{state, *this, pages, host} {}

Router::~Router() = default;

void Router::openSettings() { ctx.pages.push(std::make_unique<SettingsScreen>(ctx)); }

void Router::openServerPicker() { ctx.pages.present(std::make_unique<ServerSheet>(ctx)); }

void Router::openApps() { ctx.pages.push(std::make_unique<AppsScreen>(ctx)); }

void Router::openReferral() { showReferralSheet(ctx); }

void Router::openSupport() { ctx.pages.push(std::make_unique<SupportScreen>(ctx)); }

void Router::openNewTicket() { ctx.pages.push(std::make_unique<NewTicketScreen>(ctx)); }

void Router::openTicket(long long id, const std::string& title) {
  ctx.pages.push(std::make_unique<TicketScreen>(ctx, id, title));
}

void Router::replaceWithTicket(long long id, const std::string& title) {
  ctx.pages.replace(std::make_unique<TicketScreen>(ctx, id, title));
}

void Router::openCorp() { ctx.pages.push(std::make_unique<CorpScreen>(ctx)); }

void Router::openAdmin() { ctx.pages.push(std::make_unique<AdminScreen>(ctx)); }

void Router::startTour() {
  // dynamic_cast yields null when the bottom page is not a HomeScreen, so the call then does
  // nothing.
  if (auto* home = dynamic_cast<HomeScreen*>(ctx.pages.bottom())) home->replayTour();
}

void Router::closeAndStartTour() {
  ctx.pages.pop();
  // The coroutine gets the router as a parameter rather than a capture because parameters are
  // copied into the coroutine frame, while the temporary lambda and its captures end before the
  // sleep finishes.
  tasks.run(
      [](Router* self) -> Task<void> {
        co_await sleep(kTourAfterCloseMs);
        self->startTour();
      }(this),
      "tour replay");
}

Task<bool> Router::showTour(std::vector<TourStep> steps) {
  co_return co_await Tour::show(ctx.pages, std::move(steps));
}

}  // namespace quorvel
