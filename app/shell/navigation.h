#pragma once
// Pages opened above the root page, the transient message bar at the bottom
// and confirmation dialogs. One navigator per window, reached by pages
// through navigator().
#include <functional>
#include <memory>
#include <string>

#include "runtime/task.h"

namespace Gtk {
class Widget;
class Overlay;
}  // namespace Gtk

namespace quorvel {

class Navigator {
 public:
  virtual ~Navigator() = default;
  // Shows `page` above everything opened so far; the navigator owns it.
  virtual void push(std::unique_ptr<Gtk::Widget> page) = 0;
  // Closes the topmost page (never the root page).
  virtual void pop() = 0;
  virtual int depth() const = 0;
  // A one-shot outcome in the message bar at the bottom.
  virtual void showMessage(const std::string& text) = 0;
  // Asks for confirmation: "Отмена" and `action`; true when `action` was chosen.
  virtual Task<bool> confirm(const std::string& title, const std::string& text, const std::string& action) = 0;
};

// The window's navigator; null before the root view exists.
Navigator* navigator();
void setNavigator(Navigator* nav);

}  // namespace quorvel
