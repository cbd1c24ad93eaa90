#pragma once
// One node server of the servers tab: a health dot, the city and role, the
// address line (a long press or Ctrl+C copies the IP), the figures, the
// server's message and, for a managed node that is down, "Переподключить".
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/label.h>

#include <functional>

#include "api/admin_records.h"
#include "features/admin/admin_pieces.h"
#include "kit/widgets/pill.h"

namespace quorvel::admin {

class ServerTile : public GlassCard {
 public:
  ServerTile(const AdminServer& server, std::function<void(const std::string& ip)> onCopy,
             std::function<void(long long nodeId)> onReconnect);

  // The reconnect button, when offered.
  Gtk::Button* reconnectButton() { return reconnect; }
  Gtk::EventBox& addressRow() { return address; }

 protected:
  bool onAddressKey(GdkEventKey* event);

 private:
  AdminServer server;
  std::function<void(const std::string&)> copy;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box first{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::DrawingArea dot;
  Gtk::Label city;
  Pill role;
  Gtk::EventBox address;
  Gtk::Label addressLabel;
  Gtk::FlowBox figures;
  Glib::RefPtr<Gtk::GestureLongPress> press;
  Gtk::Button* reconnect = nullptr;
};

}  // namespace quorvel::admin
