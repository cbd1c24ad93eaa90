#pragma once
// One choice out of a few, shown as buttons in a row (the base of
// ChoiceChips and SegmentedControl). Each button is a
// radio button for assistive technology; Tab reaches the chosen one, Left
// and Right move the choice, Enter and Space choose the focused one.
#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class ChoiceGroup : public Gtk::Box {
 public:
  // Called when the person picks another option (not for select()).
  void setOnChoose(std::function<void(int index)> fn) { onChoose = std::move(fn); }
  int selected() const { return chosen; }
  // Marks `index` as chosen without telling anyone.
  void select(int index);
  int count() const { return int(buttons.size()); }
  Gtk::ToggleButton& option(int index) { return *buttons.at(index); }
  std::string label(int index) const { return buttons.at(index)->get_label(); }

 protected:
  ChoiceGroup(const std::vector<std::string>& labels, int selected, const char* styleClass, const char* name);
  // Whether choosing the option already chosen (a tap, Space or Enter on it)
  // tells the owner again: filter chips load their list again that way.
  bool chooseAgain = false;

 private:
  void pick(int index);
  bool onKey(GdkEventKey* key, int index);
  std::vector<std::unique_ptr<Gtk::ToggleButton>> buttons;
  std::function<void(int)> onChoose;
  int chosen = -1;
  bool syncing = false;
};

}  // namespace quorvel
