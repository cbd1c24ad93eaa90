/*
 * Builds one server's tile. The tile keeps a copy of the server record and of the copy callback,
 * so both the long-press gesture and the key handler can send server.ip later. When healthy() is
 * false, the border and the dot switch to the danger colour. The reconnect button appears only
 * when offersReconnect agrees, and it hands the node id to the tab.
 */
#include "features/admin/server_tile.h"
#include "kit/icons/support_icons.h"
#include "kit/theme/text_roles.h"

#include <gdk/gdkkeysyms.h>

namespace quorvel::admin {

ServerTile::ServerTile(const AdminServer& s, std::function<void(const std::string&)> onCopy,
                       std::function<void(long long)> onReconnect)
    : GlassCard(Insets::all(14), s.healthy() ? palette::border : palette::danger.withOpacity(0.5)),
      server(s),
      copy(std::move(onCopy)),
      role(metrics::tagPill, toneColor(roleTone(s.role)), roleLabel(s.role)) {
  set_name("admin-server");
  Color health = s.healthy() ? palette::success : palette::danger;
  dot.set_size_request(10, 10);
  dot.set_valign(Gtk::ALIGN_CENTER);
  dot.set_name(s.healthy() ? "admin-server-up" : "admin-server-down");
  // The colour is captured by value. The 10×10 size request matches an arc of radius 5 centred at
  // (5,5), so the dot fills the whole area.
  dot.signal_draw().connect([health](const Cairo::RefPtr<Cairo::Context>& context) {
    cairo_t* cr = context->cobj();
    health.setSource(cr);
    cairo_arc(cr, 5, 5, 5, 0, 2 * G_PI);
    cairo_fill(cr);
    // Returning true marks the draw event as handled, so no later handler draws over the dot.
    return true;
  });
  city.set_text(s.city);
  styleLabel(city, text_roles::cardTitle());
  first.pack_start(dot, Gtk::PACK_SHRINK);
  first.pack_start(city, Gtk::PACK_SHRINK);
  first.pack_start(role, Gtk::PACK_SHRINK);

  addressLabel.set_text(serverAddressLine(s));
  addressLabel.set_xalign(0);
  addressLabel.set_line_wrap(true);
  styleLabel(addressLabel, text_roles::secondary());
  address.add(addressLabel);
  address.set_name("admin-server-address");
  // An EventBox takes no focus by default; making it focusable lets Ctrl+C reach onAddressKey.
  address.set_can_focus(true);
  address.get_accessible()->set_name(addressLabel.get_text());
  address.get_accessible()->set_description("Удерживайте или нажмите Ctrl+C, чтобы скопировать IP");
  address.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  // The false connects this handler before the default one, so it sees the key first.
  address.signal_key_press_event().connect(sigc::mem_fun(*this, &ServerTile::onAddressKey), false);
  // Kept as a member so the gesture lives as long as the tile.
  press = Gtk::GestureLongPress::create(address);
  press->set_propagation_phase(Gtk::PHASE_BUBBLE);
  press->signal_pressed().connect([this](double, double) {
    // An empty callback makes the long press do nothing.
    if (copy) copy(server.ip);
  });

  figures.set_selection_mode(Gtk::SELECTION_NONE);
  figures.set_column_spacing(14);
  figures.set_row_spacing(4);
  figures.set_max_children_per_line(6);
  figures.set_homogeneous(false);
  for (const auto& [name, value] : serverFigures(s)) {
    auto* pair = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    pair->pack_start(*label(name, QvTheme::body(12.5, 400, palette::mutedText), false), Gtk::PACK_SHRINK);
    pair->pack_start(*label(value, QvTheme::body(12.5, 700), false), Gtk::PACK_SHRINK);
    pair->set_name("admin-server-figure");
    figures.add(*pair);
  }
  // The flow box's own children take no focus: the figures are text.
  for (Gtk::Widget* child : figures.get_children()) child->set_can_focus(false);

  column.pack_start(first, Gtk::PACK_SHRINK);
  column.pack_start(address, Gtk::PACK_SHRINK);
  column.pack_start(figures, Gtk::PACK_SHRINK);
  if (s.message && !s.message->empty())
    column.pack_start(*label(*s.message, QvTheme::body(13, 400, palette::warning)), Gtk::PACK_SHRINK);
  if (offersReconnect(s)) {
    long long node = *s.nodeId;
    reconnect = Gtk::manage(new Gtk::Button());
    reconnect->set_name("admin-server-reconnect");
    reconnect->set_relief(Gtk::RELIEF_NONE);
    reconnect->set_halign(Gtk::ALIGN_END);
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    inner->pack_start(*Gtk::manage(new IconView(support_icons::refresh(), 16, palette::accent)), Gtk::PACK_SHRINK);
    inner->pack_start(*label("Переподключить", QvTheme::body(13, 700, palette::accent), false), Gtk::PACK_SHRINK);
    reconnect->add(*inner);
    reconnect->get_accessible()->set_name("Переподключить");
    // The node id is captured by value, so the handler doesn't depend on the tile's copy of the
    // server.
    reconnect->signal_clicked().connect([onReconnect, node] { onReconnect(node); });
    column.pack_start(*reconnect, Gtk::PACK_SHRINK);
  }
  setChild(column);
  get_accessible()->set_name(s.city + ", " + roleLabel(s.role) + ", " + s.status);
}

bool ServerTile::onAddressKey(GdkEventKey* event) {
  // Both letter cases count, so Ctrl+C with Shift held, which gives GDK_KEY_C, copies as well.
  bool ctrlC = (event->state & GDK_CONTROL_MASK) && (event->keyval == GDK_KEY_c || event->keyval == GDK_KEY_C);
  // The Menu key copies too. A handled key returns true and stops there; any other key returns
  // false and goes on.
  if (ctrlC || event->keyval == GDK_KEY_Menu) {
    if (copy) copy(server.ip);
    return true;
  }
  return false;
}

}  // namespace quorvel::admin
