#include "kit/overlay/modal.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include "kit/theme/theme.h"

namespace quorvel {

namespace {
constexpr double kScrimOpacity = 0.55;
}

Modal::Modal() {
  set_visible_window(false);
  set_above_child(false);
  set_hexpand(true);
  set_vexpand(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  get_style_context()->add_class("qv-modal");
  atk_object_set_role(get_accessible()->gobj(), ATK_ROLE_DIALOG);
}

Modal::~Modal() {
  if (previousFocus) g_object_remove_weak_pointer(G_OBJECT(previousFocus), reinterpret_cast<gpointer*>(&previousFocus));
}

void Modal::close() {
  if (closedOnce) return;
  closedOnce = true;
  onClosing();
  returnFocus();
  for (auto& fn : std::exchange(onClosed, {}))
    if (fn) fn();
}

void Modal::takeFocus() {
  auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focused = top ? top->get_focus() : nullptr;
  if (focused && (focused == this || focused->is_ancestor(*this))) return;  // already inside
  if (top && !previousFocus) {
    if (focused) {
      previousFocus = focused->gobj();
      g_object_add_weak_pointer(G_OBJECT(previousFocus), reinterpret_cast<gpointer*>(&previousFocus));
    }
  }
  // The first control in reading order; the layer itself when it has none.
  if (!child_focus(Gtk::DIR_TAB_FORWARD)) {
    set_can_focus(true);
    grab_focus();
  }
}

void Modal::returnFocus() {
  if (!previousFocus) return;
  GtkWidget* w = previousFocus;
  g_object_remove_weak_pointer(G_OBJECT(previousFocus), reinterpret_cast<gpointer*>(&previousFocus));
  previousFocus = nullptr;
  if (gtk_widget_get_mapped(w) && gtk_widget_get_can_focus(w)) gtk_widget_grab_focus(w);
}

bool Modal::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  palette::black.withOpacity(kScrimOpacity).setSource(cr->cobj());
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

bool Modal::on_button_press_event(GdkEventButton* e) {
  // The mouse's back button goes on to the window, which closes the top layer.
  if (e->button == 8) return false;
  if (e->type != GDK_BUTTON_PRESS || e->button != 1) return true;
  if (content) {
    Gtk::Allocation a = content->get_allocation();
    Gtk::Allocation me = get_allocation();
    // Our input window sits on our allocation; both allocations are in the
    // coordinates of the same windowed ancestor.
    double x = e->x + me.get_x(), y = e->y + me.get_y();
    bool inside = x >= a.get_x() && x < a.get_x() + a.get_width() && y >= a.get_y() && y < a.get_y() + a.get_height();
    if (inside) return true;
  }
  dismiss();
  return true;
}

bool Modal::on_key_press_event(GdkEventKey* e) {
  if (Gtk::EventBox::on_key_press_event(e)) return true;
  if (e->keyval == GDK_KEY_Escape) {
    dismiss();
    return true;
  }
  return false;
}

bool Modal::on_focus(Gtk::DirectionType direction) {
  // Tab stays inside the layer: past the last control it wraps to the first.
  if (Gtk::EventBox::on_focus(direction)) return true;
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return false;
  // Forget the way to the last control at every level, then enter afresh.
  for (GtkWidget* c = GTK_WIDGET(gobj()); c && GTK_IS_CONTAINER(c);) {
    GtkWidget* next = gtk_container_get_focus_child(GTK_CONTAINER(c));
    gtk_container_set_focus_child(GTK_CONTAINER(c), nullptr);
    c = next;
  }
  return Gtk::EventBox::on_focus(direction);
}

}  // namespace quorvel
