#pragma once
// A card that acts like a button: a click, Enter or Space runs `onTap`; it
// takes the keyboard focus and is a push button for assistive technology.
#include <functional>
#include <string>

#include "kit/widgets/press_box.h"

namespace quorvel {

class TapCard : public PressBox {
 public:
  TapCard(std::function<void()> onTap, const std::string& accessibleName);
  void tap() {
    if (action) action();
  }

 protected:
  bool on_button_release_event(GdkEventButton* event) override;
  void keyPressed() override { tap(); }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::function<void()> action;
};

}  // namespace quorvel
