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

}  // namespace quorvel::settings_icons
