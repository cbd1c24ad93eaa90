#include "shell/status_indicator.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>

#include "kit/widgets/logo.h"
#include "shell/status_look.h"
#include "platform/application_id.h"
#include "platform/window_control.h"
#include "runtime/async.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

VpnStatus statusOfLook(StatusIndicator::Look look) {
  switch (look) {
    case StatusIndicator::Look::connected: return VpnStatus::connected;
    case StatusIndicator::Look::connecting: return VpnStatus::connecting;
    case StatusIndicator::Look::error: return VpnStatus::error;
    case StatusIndicator::Look::disconnected: break;
  }
  return VpnStatus::disconnected;
}

// The logo at `size` with a dot of the status colour at its lower right.
StatusNotifierItem::Pixmap drawIcon(StatusIndicator::Look look, int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  QvLogoPainter().paint(cr, size);
  double r = size * 0.2;
  double cx = size - r - size * 0.02, cy = size - r - size * 0.02;
  // A ring of the panel's dark keeps the dot apart from the logo.
  cairo_arc(cr, cx, cy, r + size * 0.06, 0, 2 * M_PI);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  statusChipLook(statusOfLook(look)).color.setSource(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  // Cairo keeps premultiplied native-endian words; the panel reads plain
  // ARGB bytes, most significant first.
  StatusNotifierItem::Pixmap p{size, size, {}};
  p.argb.reserve(size_t(size) * size * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < size; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < size; ++x) {
      uint32_t v = row[x];
      unsigned a = v >> 24, rr = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
      if (a > 0 && a < 255) {
        rr = rr * 255 / a;
        g = g * 255 / a;
        b = b * 255 / a;
      }
      p.argb.insert(p.argb.end(), {uint8_t(a), uint8_t(rr), uint8_t(g), uint8_t(b)});
    }
  }
  cairo_surface_destroy(surface);
  return p;
}

}  // namespace

StatusIndicator::Look StatusIndicator::lookOf(VpnStatus status, bool problem) {
  switch (status) {
    case VpnStatus::connected: return Look::connected;
    case VpnStatus::connecting: return Look::connecting;
    case VpnStatus::error: return Look::error;
    case VpnStatus::disconnected: break;
  }
  return problem ? Look::error : Look::disconnected;
}

std::vector<StatusNotifierItem::Pixmap> StatusIndicator::iconOf(Look look) {
  return {drawIcon(look, 22), drawIcon(look, 32), drawIcon(look, 48)};
}

StatusIndicator::StatusIndicator(AppState& s, WindowControl& w, GDBusConnection* bus)
    : state(s),
      window(w),
      menu(bus, "/StatusNotifierItem/Menu"),
      item(bus, QUORVEL_APPLICATION_ID, "Quorvel", menu, [this] { raiseWindow(); }) {
  listening = state.addListener([this] { update(); });
  update();
}

StatusIndicator::~StatusIndicator() = default;

void StatusIndicator::raiseWindow() {
  if (window.isMinimized()) window.restore();
  window.show();
  window.focus();
}

void StatusIndicator::update() {
  Look look = lookOf(state.status, state.lastError.has_value());
  std::string text = look == Look::error && state.lastError ? *state.lastError
                                                            : statusChipLook(statusOfLook(look)).text;
  item.setToolTip(text);
  if (shownLook != look) {
    shownLook = look;
    item.setIcon(iconOf(look));
  }
  bool active = state.status == VpnStatus::connected || state.status == VpnStatus::connecting;
  // The panel reads the menu again on each change: only real ones go out.
  std::string key = text + (active ? "|on" : "|off");
  if (key == shownMenu) return;
  shownMenu = key;
  std::vector<DbusMenu::Item> items;
  items.push_back({text, false, false, nullptr});
  items.push_back({"", true, true, nullptr});
  // The same as a tap on the ring: it also cancels a connect on its way.
  items.push_back({active ? "Отключить" : "Подключить", true, false,
                   [this] { spawn(state.toggleVpn(), "indicator connect"); }});
  items.push_back({"Открыть Quorvel", true, false, [this] { raiseWindow(); }});
  items.push_back({"", true, true, nullptr});
  // Quitting is closing the window: a connection is taken down first.
  items.push_back({"Выйти", true, false, [this] { window.close(); }});
  menu.setItems(std::move(items));
}

}  // namespace quorvel
