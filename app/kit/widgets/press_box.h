#pragma once
// An event box drawn by its owner that acts as a button: Tab reaches it,
// Enter and Space press it, and its accessible object offers the action
// "click", which is how a screen reader presses it. Pointer handling stays
// with the subclass.
#include <atkmm/object.h>
#include <gtkmm/eventbox.h>

namespace quorvel {

class PressBox : public Gtk::EventBox {
 public:
  PressBox();
  ~PressBox() override;

 protected:
  // A press that came from the keyboard or from assistive technology.
  virtual void keyPressed() = 0;

  bool on_key_press_event(GdkEventKey* event) override;
  Glib::RefPtr<Atk::Object> get_accessible_vfunc() override;

 private:
  friend struct PressAccessibleAction;
  // Runs keyPressed from the main loop: the accessible action answers its
  // caller first, and a press that closes the window must not do so inside
  // the accessibility bus's call.
  void pressSoon();

  Glib::RefPtr<Atk::Object> accessible;
  unsigned pressIdle = 0;
};

}  // namespace quorvel
