#pragma once
// A layer above the pages until it is closed (sheets, dialogs): it dims what
// is below (the scrim), takes the pointer everywhere, takes the focus in when
// shown and gives it back to where it was when closed. A click on the scrim
// and Escape close it; the owner (the page stack) is told and removes it.
#include <gtkmm/eventbox.h>

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace quorvel {

class Modal : public Gtk::EventBox {
 public:
  Modal();
  ~Modal() override;

  // Closes the layer; later calls do nothing.
  void close();
  bool isClosed() const { return closedOnce; }
  // Called once, when the layer closes; every listener added is told, in the
  // order they were added (the owner that removes the layer adds its own).
  void addOnClosed(std::function<void()> fn) { onClosed.push_back(std::move(fn)); }
  // Whether the person may close the layer now (Escape, the scrim, the back
  // button); a layer busy with a write says no until it is done.
  void setDismissible(bool may) { dismissible = may; }
  // Closes the layer as the person asked, if it may be closed now.
  void dismiss() {
    if (dismissible) close();
  }

  // Moves the focus into the layer, remembering where it was.
  void takeFocus();
  // Gives the focus back to the widget that had it before, if it still exists.
  void returnFocus();

 protected:
  // The part of the layer that is not scrim (clicks there do not close).
  void setPanel(Gtk::Widget& panel) { content = &panel; }
  // Called on close before the owner is told (stop timers and the like).
  virtual void onClosing() {}

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  Gtk::Widget* content = nullptr;
  GtkWidget* previousFocus = nullptr;
  std::vector<std::function<void()>> onClosed;
  bool closedOnce = false;
  bool dismissible = true;
};

}  // namespace quorvel
