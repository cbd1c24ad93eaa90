/*
 * Builds the settings switch rows and the group that holds three of them. Each SwitchTile keeps
 * `shown`, the value last shown by the page or last chosen by the person, and a `syncing` flag
 * that is raised only inside set(). The switch's change handler calls the flip action only when
 * neither says the change came from the page. DesktopSwitches::set pushes stored values into the
 * tiles through SwitchTile::set, which never runs the actions.
 */
#include "features/settings/desktop_switches.h"

#include "kit/theme/text_roles.h"
#include "kit/widgets/label_style.h"

namespace quorvel {

SwitchTile::SwitchTile(const std::string& t, const std::string& sub, Icon icon, Color color,
                       std::function<void(bool)> onFlip)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), lead(std::move(icon), color), flip(std::move(onFlip)) {
  // The margin of a settings tile's button (its border and padding).
  set_margin_start(11);
  set_margin_end(11);
  set_margin_top(11);
  set_margin_bottom(11);
  pack_start(lead, false, false);
  title.set_text(t);
  subtitle.set_text(sub);
  for (Gtk::Label* l : {&title, &subtitle}) {
    l->set_xalign(0);
    l->set_line_wrap(true);
    l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  styleLabel(title, text_roles::cardTitle());
  styleLabel(subtitle, QvTheme::body(12.5, 400, palette::mutedText));
  texts.set_valign(Gtk::ALIGN_CENTER);
  texts.pack_start(title, false, false);
  texts.pack_start(subtitle, false, false);
  pack_start(texts, true, true);
  sw.set_name(t);
  sw.set_valign(Gtk::ALIGN_CENTER);
  sw.get_accessible()->set_name(t);
  sw.get_accessible()->set_description(sub);
  // Only a change away from what the page shows is the person's: the page
  // putting a refused change back is not flipped again.
  sw.property_active().signal_changed().connect([this] {
    // There are two guards. `syncing` drops changes made by set(). Comparing with `shown` drops a
    // change back to the value already known, so a page that restores the old value after a
    // refusal does not call flip a second time.
    if (syncing || sw.get_active() == shown) return;
    shown = sw.get_active();
    if (flip) flip(shown);
  });
  pack_end(sw, false, false);
  show_all();
}

void SwitchTile::set(bool on) {
  shown = on;
  syncing = true;
  // `shown` is updated before the switch moves, so the handler sees no difference either way. The
  // switch is only touched when it actually differs.
  if (sw.get_active() != on) sw.set_active(on);
  syncing = false;
}

DesktopSwitches::DesktopSwitches(Actions a)
    : login("Запускать при входе", "Quorvel откроется, когда вы войдёте в систему", settings_icons::login(),
            palette::accent, std::move(a.startAtLogin)),
      connect("Подключать при запуске", "VPN включится сам, как только загрузится список серверов",
              icons::power(), palette::success, std::move(a.connectAtStart)),
      notify("Уведомления", "Об ответе поддержки и о разрыве подключения, пока окно в фоне", settings_icons::bell(),
             palette::warning, std::move(a.notifications)) {
  set_name("desktop-switches");
  for (SwitchTile* t : {&login, &connect, &notify}) add(*t);
}

void DesktopSwitches::set(bool startAtLogin, bool connectAtStart, bool notifications) {
  login.set(startAtLogin);
  connect.set(connectAtStart);
  notify.set(notifications);
}

}  // namespace quorvel
