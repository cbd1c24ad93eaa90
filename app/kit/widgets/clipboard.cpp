/*
 * Places `text` on the default display's CLIPBOARD selection through the gtkmm clipboard object.
 */
#include "kit/widgets/clipboard.h"

#include <gtkmm/clipboard.h>

namespace quorvel {

void copyText(const std::string& text) { Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text(text); }

}  // namespace quorvel
