#pragma once
// The one place that builds pages and sheets. Pages ask the router to open
// another page; the router builds it with the page context and puts it on
// the page stack.
#include <string>
#include <vector>

#include "kit/overlay/tour_step.h"
#include "kit/data/page_tasks.h"
#include "runtime/task.h"
#include "shell/page_context.h"

namespace quorvel {

class Router {
 public:
  Router(AppState& state, PageStack& pages, HostServices& host);
  virtual ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  PageContext& context() { return ctx; }

  virtual void openSettings();
  virtual void openServerPicker();
  virtual void openApps();
  virtual void openReferral();
  virtual void openSupport();
  virtual void openNewTicket();
  virtual void openTicket(long long id, const std::string& title);
  virtual void openCorp();
  // Puts the chat of a ticket in place of the page in view (the new ticket
  // form, once the ticket exists).
  virtual void replaceWithTicket(long long id, const std::string& title);
  virtual void openAdmin();

  // Replays the guided tour over the home page (from settings).
  virtual void startTour();
  // Closes the page in view, waits for it to go, then replays the tour.
  void closeAndStartTour();
  // Shows the tour over the window and ends when it is closed; false when
  // none of the steps' elements is on screen, so nothing was shown.
  virtual Task<bool> showTour(std::vector<TourStep> steps);

 protected:
  PageContext ctx;

 private:
  PageTasks tasks;
};

}  // namespace quorvel
