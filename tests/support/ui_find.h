#pragma once
// Finding a page's parts the way a person or a screen reader meets them:
// by accessible name and role, or by the widget name the page gives a
// text, passing over what is hidden (a stack's other pages too).
#include <gtk/gtk.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <pango/pango.h>

#include <optional>
#include <string>

#include "kit/theme/palette.h"

namespace quorvel::test {

// Whether `widget` is shown as far as its parents decide, not whether a
// window maps it.
inline bool shownInTree(Gtk::Widget& widget) { return widget.get_visible() && widget.get_child_visible(); }

// The first shown descendant that is a T, whose accessible name is `name`
// and, unless `role` is ATK_ROLE_INVALID, whose role is `role`; null when
// there is none. (A label's accessible name is its text: a control named
// after the label beside it is told apart by its type or role.)
template <class T = Gtk::Widget>
T* accessible(Gtk::Widget& root, const std::string& name, AtkRole role = ATK_ROLE_INVALID) {
  if (!shownInTree(root)) return nullptr;
  if (auto* t = dynamic_cast<T*>(&root))
    if (AtkObject* acc = gtk_widget_get_accessible(root.gobj())) {
      const char* n = atk_object_get_name(acc);
      if (n && name == n && (role == ATK_ROLE_INVALID || atk_object_get_role(acc) == role)) return t;
    }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children())
      if (T* found = accessible<T>(*child, name, role)) return found;
  }
  return nullptr;
}
inline Gtk::Widget* findAccessible(Gtk::Widget& root, const std::string& name, AtkRole role = ATK_ROLE_INVALID) {
  return accessible<Gtk::Widget>(root, name, role);
}

// The first shown descendant named `name` that is a T.
template <class T = Gtk::Widget>
T* shownNamed(Gtk::Widget& root, const std::string& name) {
  if (!shownInTree(root)) return nullptr;
  if (root.get_name() == name)
    if (auto* t = dynamic_cast<T*>(&root)) return t;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children())
      if (T* found = shownNamed<T>(*child, name)) return found;
  }
  return nullptr;
}

// The text of the shown label named `name`; empty when none is shown.
inline std::string shownText(Gtk::Widget& root, const std::string& name) {
  auto* label = shownNamed<Gtk::Label>(root, name);
  return label ? std::string(label->get_text()) : std::string();
}

// The colour a label's text is drawn in (from its attributes); none when
// the theme decides.
inline std::optional<Color> labelColor(Gtk::Label& label) {
  PangoAttrList* attrs = gtk_label_get_attributes(label.gobj());
  if (!attrs) return std::nullopt;
  std::optional<Color> out;
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  if (PangoAttribute* a = pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND)) {
    const PangoColor& c = reinterpret_cast<PangoAttrColor*>(a)->color;
    double alpha = 1;
    if (PangoAttribute* al = pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND_ALPHA))
      alpha = reinterpret_cast<PangoAttrInt*>(al)->value / 65535.0;
    out = Color{c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, alpha};
  }
  pango_attr_iterator_destroy(it);
  return out;
}

}  // namespace quorvel::test
