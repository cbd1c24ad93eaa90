#pragma once
// A label at the left in grey, the value at the right in bold and, under
// them, a 6-pixel bar filled to the fraction; the colour follows the
// fraction (green, amber, red).
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include "features/admin/admin_format.h"

namespace quorvel::admin {

class UsageBar : public Gtk::Box {
 public:
  explicit UsageBar(const ServerBar& bar);
  const ServerBar& bar() const { return data; }

 private:
  ServerBar data;
  Gtk::Box top{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label name, value;
  Gtk::DrawingArea track;
};

}  // namespace quorvel::admin
