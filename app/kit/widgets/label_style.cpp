/*
 * Copies a TextStyle onto a GTK label as a Pango attribute list.
 */
#include "kit/widgets/label_style.h"

#include <gtkmm/label.h>
#include <pango/pango.h>

namespace quorvel {

void styleLabel(Gtk::Label& label, const TextStyle& style) {
  PangoAttrList* attrs = style.attributes();
  // The label takes its own reference to the list, so the reference returned by attributes() is
  // released here.
  gtk_label_set_attributes(label.gobj(), attrs);
  pango_attr_list_unref(attrs);
}

}  // namespace quorvel
