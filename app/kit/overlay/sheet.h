#pragma once
// A bottom sheet inside the window: a panel at the bottom (inset 10 from the
// sides and the bottom, at most 85 % of the window's height, Surface fill,
// Border outline, corner radius 24) with a drag handle, a header row and a
// scrolling body as tall as its contents up to the limit.
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/scrolledwindow.h>

#include <string>

#include "kit/overlay/modal.h"

namespace quorvel {

class Sheet : public Modal {
 public:
  // `title` names the sheet for assistive technology.
  explicit Sheet(const std::string& title);

  // The row under the handle (not owned: keep it alive or manage it).
  void setHeader(Gtk::Widget& header);
  // The scrolling body (not owned).
  void setBody(Gtk::Widget& body);
  // A panel `px` high (outline included) instead of as tall as its contents:
  // the body fills it and scrolls what does not fit. 0: as tall as the
  // contents again.
  void setPanelHeight(int px);
  Gtk::Box& panel() { return box; }
  Gtk::ScrolledWindow& scroller() { return scroll; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
  Gtk::DrawingArea handle;
  Gtk::Box headerSlot{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scroll;
  int fixedPanel = 0;
  int maxBody = -1;
  int bodyHeight = -1;
};

}  // namespace quorvel
