/*
 * Keeps a button's sensitivity, label/spinner swap and opacity in step with two inputs: the tap
 * action and the busy flag. Each setter stores its input and calls refresh, which derives all
 * three outputs from enabled(). The constructor first jumps the fade to its target opacity, so it
 * starts there rather than animating in.
 */
#include "kit/widgets/gradient_button.h"

#include "kit/theme/metrics.h"
#include "kit/theme/styles.h"
#include "kit/widgets/label_style.h"

namespace quorvel {

GradientButton::GradientButton(std::string label, Action onTap, bool busy)
    : action(std::move(onTap)),
      isBusy(busy),
      spinner(metrics::buttonSpinner, metrics::buttonSpinnerStroke, palette::white),
      fade(*this, 200, curves::easeOut) {
  get_style_context()->add_class(styles::gradientButton);
  set_hexpand(true);
  set_relief(Gtk::RELIEF_NORMAL);
  text.set_text(label);
  get_accessible()->set_name(label);
  text.set_ellipsize(Pango::ELLIPSIZE_END);
  TextStyle labelStyle = QvTheme::body(16, 700, palette::white);
  styleLabel(text, labelStyle);
  content.set_halign(Gtk::ALIGN_CENTER);
  content.set_valign(Gtk::ALIGN_CENTER);
  content.pack_start(text, false, false);
  content.pack_start(spinner, false, false);
  add(content);
  content.show();
  // no_show_all stops a parent's show_all from revealing both the label and the spinner, so only
  // refresh decides which one shows.
  text.set_no_show_all(true);
  spinner.set_no_show_all(true);
  // Every animation step writes the fade value into the widget's opacity.
  fade.onStep([this] { set_opacity(fade.value()); });
  signal_clicked().connect([this] {
    // Insensitive buttons emit nothing, but keyboard activation and
    // gtk_button_clicked() reach here too; the rule is the same.
    if (enabled()) action();
  });
  // jumpTo sets the starting opacity without an animation before refresh runs.
  fade.jumpTo(enabled() ? 1.0 : metrics::disabledOpacity);
  refresh();
}

void GradientButton::setLabel(const std::string& label) {
  text.set_text(label);
  // The label sits in a box, so assistive technology would not find it.
  get_accessible()->set_name(label);
}

void GradientButton::setOnTap(Action onTap) {
  action = std::move(onTap);
  // Passing an empty action disables the button, because enabled() needs a callable action.
  refresh();
}

void GradientButton::setBusy(bool busy) {
  isBusy = busy;
  refresh();
}

void GradientButton::refresh() {
  // set_sensitive follows enabled(), so GTK also blocks pointer clicks on a disabled button.
  set_sensitive(enabled());
  text.set_visible(!isBusy);
  spinner.set_visible(isBusy);
  fade.animateTo(enabled() ? 1.0 : metrics::disabledOpacity);
}

}  // namespace quorvel
