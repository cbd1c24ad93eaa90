#pragma once
// The picker's button that reloads the subscription's server list: idle
// ("Обновить", sync arrows), busy (a spinner, not pressable), succeeded
// ("Обновлено", a tick, Success) or failed ("Не удалось", a cross, Danger).
// The icon changes with a 260 ms fade and a slightly overshooting scale, the
// label with a 200 ms cross-fade.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <memory>
#include <string>

#include "kit/theme/theme.h"
#include "kit/widgets/animation.h"
#include "kit/widgets/icons.h"

namespace quorvel {

class ProgressSpinner;

class RefreshSubButton : public Gtk::Button {
 public:
  enum class State { idle, busy, succeeded, failed };

  RefreshSubButton();
  ~RefreshSubButton() override;

  void setState(State state);
  State state() const { return shown; }
  std::string labelText() const;
  Color color() const;

 private:
  class Glyph;
  State shown = State::idle;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Stack iconStack;
  std::unique_ptr<Glyph> glyph;
  std::unique_ptr<ProgressSpinner> spinner;
  Gtk::Stack labels;
  Gtk::Label labelA, labelB;
  bool onA = true;
};

}  // namespace quorvel
