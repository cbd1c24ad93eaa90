#pragma once
// The guided tour of the home page: its five steps over the page's
// elements, in order. Steps whose element is missing (the subscription card
// before the account is loaded) are left out, so the tour has four or five.
#include <vector>

#include "kit/overlay/tour_step.h"

namespace quorvel {

struct HomeTourAnchors {
  Gtk::Widget* ring = nullptr;
  Gtk::Widget* whitelist = nullptr;
  Gtk::Widget* server = nullptr;
  Gtk::Widget* settings = nullptr;
  Gtk::Widget* subscription = nullptr;
};

std::vector<TourStep> homeTourSteps(const HomeTourAnchors& anchors);

}  // namespace quorvel
