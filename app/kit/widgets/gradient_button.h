#pragma once
// The primary button: full width, height 54, corner radius 14, the accent
// gradient, label in white 16 weight 700. Enabled when a tap action is given
// and it is not busy; otherwise it shows no shadow, fades to opacity 0.55
// (over 200 ms) and ignores taps. While busy a white 22 × 22 spinner
// (stroke 2.4) replaces the label.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "kit/widgets/animation.h"
#include "kit/widgets/spinner.h"

namespace quorvel {

class GradientButton : public Gtk::Button {
 public:
  using Action = std::function<void()>;
  explicit GradientButton(std::string label, Action onTap = {}, bool busy = false);

  void setLabel(const std::string& label);
  void setOnTap(Action onTap);
  void setBusy(bool busy);

  bool enabled() const { return static_cast<bool>(action) && !isBusy; }
  bool busy() const { return isBusy; }
  std::string labelText() const { return text.get_text(); }
  bool spinnerShown() const { return spinner.get_visible(); }

 private:
  void refresh();
  Action action;
  bool isBusy = false;
  Gtk::Box content{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label text;
  ProgressSpinner spinner;
  Animation fade;
};

}  // namespace quorvel
