#pragma once
// The transient message bar at the bottom of the window: one-shot outcomes
// ("Скопировано", a failed action) show for 4 s by default and go by
// themselves. It never takes the pointer from what is under it.
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <string>

#include "kit/data/timer.h"

namespace quorvel {

class MessageBar : public Gtk::Revealer {
 public:
  static constexpr unsigned kDefaultMs = 4000;

  MessageBar();
  ~MessageBar() override;

  // Shows `text` for `ms` milliseconds (replacing a message still shown).
  void show(const std::string& text, unsigned ms = kDefaultMs);
  void dismiss();
  bool shown() const { return get_reveal_child(); }
  std::string text() const { return label.get_text(); }

 private:
  Gtk::Label label;
  Timer timer;
};

}  // namespace quorvel
