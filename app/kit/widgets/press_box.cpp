#include "kit/widgets/press_box.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace quorvel {

// The accessible object of a press box: a container's, with one action.
struct QvPressAccessible {
  GtkContainerAccessible parent;
};
struct QvPressAccessibleClass {
  GtkContainerAccessibleClass parent;
};

struct PressAccessibleAction {
  static PressBox* boxOf(AtkAction* action) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (!widget) return nullptr;
    return dynamic_cast<PressBox*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
  }
  static gboolean doAction(AtkAction* action, gint i) {
    PressBox* box = boxOf(action);
    if (i != 0 || !box || !box->is_sensitive() || !box->is_visible()) return FALSE;
    box->pressSoon();
    return TRUE;
  }
  static gint count(AtkAction*) { return 1; }
  static const gchar* name(AtkAction*, gint i) { return i == 0 ? "click" : nullptr; }
  static void init(AtkActionIface* iface) {
    iface->do_action = doAction;
    iface->get_n_actions = count;
    iface->get_name = name;
  }
};

}  // namespace quorvel

using quorvel::QvPressAccessible;
using quorvel::QvPressAccessibleClass;

extern "C" {
static void qv_press_accessible_class_init(QvPressAccessibleClass*) {}
static void qv_press_accessible_init(QvPressAccessible*) {}
G_DEFINE_TYPE_WITH_CODE(QvPressAccessible, qv_press_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, quorvel::PressAccessibleAction::init))
}

namespace quorvel {

PressBox::PressBox() {
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);
  // The focus ring is the owner's drawing.
  signal_state_flags_changed().connect([this](Gtk::StateFlags previous) {
    if ((previous ^ get_state_flags()) & Gtk::STATE_FLAG_FOCUSED) queue_draw();
  });
}

PressBox::~PressBox() {
  if (pressIdle) g_source_remove(pressIdle);
  // A screen reader may hold the accessible object longer: it must not keep
  // pointing at this box.
  if (accessible) gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible->gobj()), nullptr);
}

void PressBox::pressSoon() {
  if (pressIdle) return;
  pressIdle = g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* box = static_cast<PressBox*>(self);
        box->pressIdle = 0;
        box->keyPressed();
        return G_SOURCE_REMOVE;
      },
      this);
}

bool PressBox::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) break;
      keyPressed();
      return true;
    default:
      break;
  }
  return Gtk::EventBox::on_key_press_event(event);
}

Glib::RefPtr<Atk::Object> PressBox::get_accessible_vfunc() {
  if (!accessible) {
    // Made the way GTK makes a widget's own accessible object, kept for the
    // box's life (GTK asks for it again and again and takes no reference).
    AtkObject* object = ATK_OBJECT(g_object_new(qv_press_accessible_get_type(), "widget", gobj(), nullptr));
    atk_object_initialize(object, gobj());
    atk_object_set_role(object, ATK_ROLE_PUSH_BUTTON);
    accessible = Glib::wrap(object);
  }
  return accessible;
}

}  // namespace quorvel
