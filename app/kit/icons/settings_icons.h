#pragma once
// Icons of the settings page and its route-mode card, drawn by the client so
// they look the same on every desktop.
#include "kit/widgets/icons.h"

namespace quorvel::settings_icons {

Icon schoolCap();    // "Как пользоваться"
Icon supportAgent(); // "Поддержка": a head with a headset
Icon giftCard();     // "Пригласить друга"
Icon globe();        // "Сайт и тарифы"
Icon group();        // "Сотрудники": two people
Icon adminShield();  // "Админ-панель"
Icon logout();       // "Выйти из аккаунта": a door with an arrow
Icon appsGrid();     // route mode "Свой": four squares
Icon padlock();      // route mode "Выключен"
Icon checklist();    // "Изменить список"
Icon login();        // "Запускать при входе": an arrow into a door
Icon bell();         // "Уведомления"

// The icon at the start of a settings row: a 38 × 38 box with corner radius
// 11 in the row's colour at 13 %, the icon (20) in that colour.
class TileIcon : public Gtk::DrawingArea {
 public:
  TileIcon(Icon icon, Color color);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override;

 private:
  Icon icon;
  Color color;
};

}  // namespace quorvel::settings_icons
