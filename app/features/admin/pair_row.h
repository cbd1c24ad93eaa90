#pragma once
// A grey label at the left and a bold value at the right.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace quorvel::admin {

class Pair : public Gtk::Box {
 public:
  Pair(const std::string& label, const std::string& value);
  std::string labelText() const { return name.get_text(); }
  std::string valueText() const { return shown.get_text(); }

 private:
  Gtk::Label name, shown;
};

}  // namespace quorvel::admin
