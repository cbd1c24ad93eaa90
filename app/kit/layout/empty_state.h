#pragma once
// What a list shows when it has nothing: an optional icon, a title and a
// line of explanation, centred.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "kit/widgets/icons.h"

namespace quorvel {

class EmptyState : public Gtk::Box {
 public:
  EmptyState(const std::string& title = "Здесь пока пусто", const std::string& text = "", Icon icon = {});
  void set(const std::string& title, const std::string& text, Icon icon = {});
  std::string title() const { return heading.get_text(); }
  std::string text() const { return body.get_text(); }

 private:
  IconView icon;
  Gtk::Label heading, body;
};

}  // namespace quorvel
