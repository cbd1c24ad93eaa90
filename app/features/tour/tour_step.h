#pragma once
// One step of the guided tour: the element it points at, a title and an
// explanation. The tour keeps only the steps whose element is on the page.
#include <string>

namespace Gtk {
class Widget;
}

namespace quorvel {

struct TourStep {
  Gtk::Widget* anchor = nullptr;
  std::string title;
  std::string body;
};

}  // namespace quorvel
