/*
 * Builds the staff chat's user card from a SupportThread. The user, the devices and the
 * diagnostics are copied into JSON members, and each falls back to an empty object or array when
 * the thread's value is missing or of another kind. The top row is built once. rebuild refills the
 * lower box on construction and after every toggle, so the arrow and the rows follow `open`.
 */
#include "features/admin/user_card.h"
#include "kit/icons/console_icons.h"

#include "runtime/text.h"

namespace quorvel::admin {

// What the app attached to the ticket, as whoever wrote it sent it: shown
// without control or reordering characters.
std::string diagnosticText(const nlohmann::json& value) {
  // Strings are shown by their content, without JSON quotes. Other values are dumped compactly,
  // with bad UTF-8 replaced instead of throwing. For example, 3 becomes "3" and {"a":1} stays
  // {"a":1}.
  return withoutControls(value.is_string() ? value.get<std::string>()
                                           : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The initialisers rely on declaration order: `devices` reads `user`, which is declared before it.
UserCard::UserCard(const SupportThread& thread, bool expanded, std::function<void(bool)> onToggle)
    : TapCard([this] { toggle(); }, "Пользователь"),
      user(thread.user && thread.user->is_object() ? *thread.user : nlohmann::json::object()),
      devices(user.contains("devices") && user["devices"].is_array() ? user["devices"] : nlohmann::json::array()),
      diagnostics(thread.diagnostics.is_object() ? thread.diagnostics : nlohmann::json::object()),
      open(expanded),
      toggled(std::move(onToggle)),
      person(console_icons::person(), 20, palette::accent),
      arrow(console_icons::expand(), 16, palette::mutedText) {
  set_name("admin-user-card");
  std::string who = textOf(user, "email");
  email.set_text(who.empty() ? "—" : who);
  email.set_selectable(true);
  email.set_xalign(0);
  email.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(email, QvTheme::body(14, 700));
  count.set_text(std::to_string(devices.size()) + " устр.");
  styleLabel(count, QvTheme::body(12.5, 400, palette::mutedText));
  first.pack_start(person, Gtk::PACK_SHRINK);
  first.pack_start(email, Gtk::PACK_EXPAND_WIDGET);
  first.pack_start(count, Gtk::PACK_SHRINK);
  first.pack_start(arrow, Gtk::PACK_SHRINK);
  column.pack_start(first, Gtk::PACK_SHRINK);
  column.pack_start(more, Gtk::PACK_SHRINK);
  card.setChild(column);
  add(card);
  get_accessible()->set_name(email.get_text() + ", " + count.get_text());
  // The chat shows the block it is given; the card shows its own parts.
  show_all();
  rebuild();
}

void UserCard::toggle() {
  open = !open;
  rebuild();
  // The callback gets the state after the flip.
  if (toggled) toggled(open);
}

void UserCard::rebuild() {
  // The box is emptied on every rebuild, so rows are never duplicated and a collapsed card holds
  // none.
  clear(more);
  arrow.setIcon(open ? console_icons::collapse() : console_icons::expand());
  if (open) {
    for (const auto& d : devices) more.pack_start(*label(deviceLine(d), QvTheme::body(13, 400)), Gtk::PACK_SHRINK);
    if (!diagnostics.empty()) {
      auto* caption = label("Сведения из приложения", QvTheme::body(12, 700, palette::mutedText));
      caption->set_margin_top(4);
      more.pack_start(*caption, Gtk::PACK_SHRINK);
      for (const auto& [key, value] : diagnostics.items())
        more.pack_start(*label(withoutControls(key) + ": " + diagnosticText(value),
                               QvTheme::body(12.5, 400, palette::mutedText)),
                        Gtk::PACK_SHRINK);
    }
  }
  more.set_visible(open);
  more.show_all();
  get_accessible()->set_description(open ? "Свернуть" : "Развернуть");
}

}  // namespace quorvel::admin
