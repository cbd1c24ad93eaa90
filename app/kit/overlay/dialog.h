#pragma once
// A confirmation inside the window, under the title bar (never a window of
// its own): a card in the middle of the scrim with a title, a sentence,
// "Отмена" and the action. Escape, the scrim and "Отмена" answer false.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

#include "kit/overlay/modal.h"
#include "runtime/one_shot.h"

namespace quorvel {

class Dialog : public Modal {
 public:
  // `destructive` paints the action in Danger.
  Dialog(const std::string& title, const std::string& text, const std::string& action, bool destructive = true);

  // True when the action was chosen; false for any other way out.
  OneShot<bool> answer() const { return result; }

  Gtk::Button& cancelButton() { return cancel; }
  Gtk::Button& actionButton() { return act; }

 protected:
  void onClosing() override { result.set(false); }

 private:
  Gtk::Box card{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label heading, body;
  Gtk::Box buttons{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Button cancel, act;
  OneShot<bool> result;
};

}  // namespace quorvel
