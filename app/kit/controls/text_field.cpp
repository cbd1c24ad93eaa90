/*
 * A vertical box holding a caption, an entry and a hidden problem line. setProblem shows or hides
 * that line, toggles the field's problem class and sets the accessible description. problem()
 * reports the line only while it is visible.
 */
#include "kit/controls/text_field.h"

#include "kit/widgets/ui.h"

namespace quorvel {

TextField::TextField(const std::string& label, const std::string& hint) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  get_style_context()->add_class("qv-text-field");
  caption.set_text(label);
  caption.set_xalign(0);
  styleLabel(caption, QvTheme::body(12.5, 600, palette::mutedText));
  field.set_placeholder_text(hint);
  field.set_name(label);
  field.get_accessible()->set_name(label);
  // A mnemonic in the caption moves focus to the entry.
  caption.set_mnemonic_widget(field);
  problemLine.set_xalign(0);
  problemLine.set_line_wrap(true);
  problemLine.set_name("problem");
  styleLabel(problemLine, QvTheme::body(12.5, 400, palette::danger));
  // The problem line stays hidden when show_all runs, here or from a parent, until setProblem
  // shows it.
  problemLine.set_no_show_all(true);
  pack_start(caption, false, false);
  pack_start(field, false, false);
  pack_start(problemLine, false, false);
  show_all();
}

void TextField::setProblem(std::optional<std::string> text) {
  auto ctx = field.get_style_context();
  if (text) {
    problemLine.set_text(*text);
    problemLine.show();
    ctx->add_class("qv-field-problem");
    // Screen readers read the problem out as the field's description.
    field.get_accessible()->set_description(*text);
  } else {
    problemLine.hide();
    ctx->remove_class("qv-field-problem");
    field.get_accessible()->set_description("");
  }
}

std::optional<std::string> TextField::problem() const {
  // The line's visibility is the state, so a problem set to an empty string still reports "".
  if (!problemLine.get_visible()) return std::nullopt;
  return problemLine.get_text();
}

}  // namespace quorvel
