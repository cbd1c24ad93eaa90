#pragma once
// A text field with its label above it and a line for a problem under it:
// the label is the field's accessible name, the hint shows while it is
// empty, and a problem turns the outline Danger and is read out.
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

namespace quorvel {

class TextField : public Gtk::Box {
 public:
  TextField(const std::string& label, const std::string& hint = "");

  Gtk::Entry& entry() { return field; }
  std::string text() const { return field.get_text(); }
  void setText(const std::string& text) { field.set_text(text); }
  void setProblem(std::optional<std::string> problem);
  std::optional<std::string> problem() const;

 private:
  Gtk::Label caption, problemLine;
  Gtk::Entry field;
};

}  // namespace quorvel
