#pragma once
// One step of a guided tour: the element it points at, a title and an
// explanation. The anchor follows the element's life: once the element is
// destroyed the anchor is empty, so a step whose element went away is
// skipped instead of pointing at freed memory.
#include <memory>
#include <string>

namespace Gtk {
class Widget;
}

namespace quorvel {

class TourAnchor {
 public:
  TourAnchor() = default;
  // Implicit, so steps read as {widget, "title", "body"}.
  TourAnchor(Gtk::Widget* widget);

  // The element while it exists.
  Gtk::Widget* get() const;
  // Exists and is on screen (mapped, with a size).
  bool present() const;
  explicit operator bool() const { return get() != nullptr; }

  struct State;  // opaque: follows the element's "destroy"

 private:
  std::shared_ptr<State> state;
};

struct TourStep {
  TourAnchor anchor;
  std::string title;
  std::string body;
};

}  // namespace quorvel
