/*
 * Builds the route-mode card from a fixed table of three looks in smart, custom, off order, with
 * one Option row per entry and the program-list button packed right after the custom row. The
 * constructor wires each row to onChoose with its own mode. set() repaints all three from the
 * state and rewrites the subtitles and the button label, so the chosen mode is shown only through
 * set().
 */
#include "features/settings/route_modes.h"

#include "kit/icons/settings_icons.h"
#include "kit/controls/radio_mark.h"
#include "kit/icons/glyphs.h"
#include "kit/layout/list_row.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/icon_chip.h"

namespace quorvel {

// The word is chosen by the last digit d and the last two digits h. Adding the modulus before the
// second % keeps both non-negative for negative n. Examples: 21 gives d=1, h=21, so "приложение".
// 11 gives h=11, so "приложений". 23 gives "приложения". 13 gives "приложений".
std::string appsPlural(long long n) {
  long long d = ((n % 10) + 10) % 10;
  long long h = ((n % 100) + 100) % 100;
  const char* word = d == 1 && h != 11                            ? "приложение"
                     : d >= 2 && d <= 4 && !(h >= 12 && h <= 14) ? "приложения"
                                                                  : "приложений";
  return std::to_string(n) + " " + word;
}

namespace {

struct ModeLook {
  RouteMode mode;
  const char* title;
  Color color;
  Icon (*icon)();
};

// The order matters. indexOf maps to these positions, and set() writes the subtitles by index: 0
// smart, 1 custom, 2 off.
const ModeLook kModes[3] = {
    {RouteMode::smart, "Умный", palette::accent, glyphs::sparkle},
    {RouteMode::custom, "Свой", palette::violet, settings_icons::appsGrid},
    {RouteMode::off, "Выключен", palette::success, settings_icons::padlock},
};

// Any mode other than smart and custom maps to 2, the off entry.
int indexOf(RouteMode m) { return m == RouteMode::smart ? 0 : m == RouteMode::custom ? 1 : 2; }

}  // namespace

struct RouteModes::Option {
  explicit Option(const ModeLook& look) : row(look.title), chip(look.icon(), palette::mutedText, 36), radio(21) {
    row.set_name(look.title);
    row.setLeading(chip);
    row.trailingBox().pack_end(radio, false, false);
    radio.show();
    TextStyle title = QvTheme::body(15.5, 700);
    row.setTitleStyle(title);
    TextStyle desc = text_roles::secondary();
    desc.lineHeight = 1.4;
    row.setSubtitleStyle(desc);
  }
  ListRow row;
  IconChip chip;
  RadioMark radio;
  std::unique_ptr<Gtk::Label> badge;
};

RouteModes::RouteModes(std::function<void(RouteMode)> onChoose, std::function<void()> onPickApps)
    : GlassCard(Insets::all(6)), appsIcon(settings_icons::checklist(), 18, palette::violet) {
  set_name("route-modes");
  for (int i = 0; i < 3; ++i) {
    options[i] = std::make_unique<Option>(kModes[i]);
    RouteMode mode = kModes[i].mode;
    // The mode and onChoose are captured by value, so each row's action keeps its own mode after
    // the loop moves on.
    options[i]->row.setOnActivate([onChoose, mode] {
      if (onChoose) onChoose(mode);
    });
    column.pack_start(options[i]->row, false, false);
    if (mode == RouteMode::smart) {
      auto badge = std::make_unique<Gtk::Label>("советуем");
      badge->set_name("recommended");
      badge->get_style_context()->add_class("qv-mode-badge");
      styleLabel(*badge, QvTheme::body(10.5, 700, palette::accent));
      badge->set_valign(Gtk::ALIGN_CENTER);
      options[i]->row.titleLine().pack_start(*badge, false, false);
      badge->show();
      options[i]->badge = std::move(badge);
    }
    if (mode == RouteMode::custom) {
      apps.set_name("pick-apps");
      apps.set_relief(Gtk::RELIEF_NONE);
      apps.get_style_context()->add_class("qv-text-action");
      appsLabel.set_name("pick-apps-label");
      styleLabel(appsLabel, QvTheme::body(13.5, 700, palette::violet));
      appsRow.pack_start(appsIcon, false, false);
      appsRow.pack_start(appsLabel, false, false);
      apps.add(appsRow);
      apps.set_halign(Gtk::ALIGN_START);
      // Under the description, past the option's icon.
      apps.set_margin_start(58);
      apps.set_margin_bottom(6);
      apps.signal_clicked().connect([onPickApps] {
        if (onPickApps) onPickApps();
      });
      column.pack_start(apps, false, false);
    }
  }
  setChild(column);
  show_all();
  // Set after show_all, so the button is shown now, but later show_all calls on parents no longer
  // reach it. Its visibility is then decided only by set(), which shows it in custom mode.
  apps.set_no_show_all(true);
}

RouteModes::~RouteModes() = default;

ListRow& RouteModes::option(RouteMode mode) { return options[indexOf(mode)]->row; }

void RouteModes::set(RouteMode mode, size_t count, bool fullTunnel) {
  for (int i = 0; i < 3; ++i) {
    const ModeLook& look = kModes[i];
    Option& o = *options[i];
    bool on = look.mode == mode;
    o.chip.setColor(on ? look.color : palette::mutedText);
    o.radio.set(on, look.color);
    o.row.setChoice(on);
    // Only the chosen row gets a mark, in that mode's colour. The other rows have theirs cleared.
    o.row.setMark(on ? std::optional<ListRow::Mark>(ListRow::Mark{look.color, 0.08, 0.5, 16}) : std::nullopt);
  }
  options[0]->row.setSubtitle(
      "Банки, Госуслуги и российские сайты — напрямую, YouTube, Instagram и остальное — через VPN");
  // Without the full tunnel, the custom row always shows the install sentence. With it, a count of
  // 0 shows the generic sentence rather than "0 приложений", and 3 shows "Мимо VPN: 3 приложения".
  if (!fullTunnel)
    options[1]->row.setSubtitle(
        "Работает только с полным туннелем — без него все приложения идут через VPN. Установите пакет .deb с сайта");
  else
    options[1]->row.setSubtitle(count >= 1 ? "Мимо VPN: " + appsPlural((long long)count)
                                           : "Вы сами выбираете приложения, которые идут мимо VPN");
  options[2]->row.setSubtitle("Весь трафик идёт через VPN");
  // The button's accessible name below copies this label, so both change together.
  appsLabel.set_text(count >= 1 ? "Изменить список" : "Выбрать приложения");
  apps.get_accessible()->set_name(appsLabel.get_text());
  apps.set_visible(mode == RouteMode::custom);
}

}  // namespace quorvel
