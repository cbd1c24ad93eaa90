/*
 * Builds one row of the users list as a TapCard that calls onTap. It has an icon chip, a title and
 * a status line from the users helpers, and a chevron at the end. The chip shows a blocked icon
 * for disabled users, and its colour follows the status tone. The status line also serves as the
 * tile's accessible description.
 */
#include "features/admin/user_tile.h"
#include "kit/icons/console_icons.h"
#include "kit/icons/glyphs.h"
#include "kit/theme/text_roles.h"

namespace quorvel::admin {

UserTile::UserTile(const AdminUser& u, std::function<void()> onTap)
    : TapCard(std::move(onTap), users::rowTitle(u)),
      chip(u.isDisabled() ? console_icons::blocked() : console_icons::person(), toneColor(users::statusLook(u.status).tone), 38),
      chevron(glyphs::chevron(), 16, palette::dimText) {
  set_name("admin-user");
  title.set_text(users::rowTitle(u));
  title.set_xalign(0);
  title.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(title, QvTheme::body(14, 700));
  line.set_text(users::rowLine(u));
  line.set_xalign(0);
  line.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(line, text_roles::caption());
  texts.pack_start(title, Gtk::PACK_SHRINK);
  texts.pack_start(line, Gtk::PACK_SHRINK);
  texts.set_valign(Gtk::ALIGN_CENTER);
  chip.set_valign(Gtk::ALIGN_CENTER);
  chevron.set_valign(Gtk::ALIGN_CENTER);
  row.pack_start(chip, Gtk::PACK_SHRINK);
  // Only the texts box expands, and both labels ellipsize, so a long e-mail is shortened instead
  // of pushing the chevron out.
  row.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
  row.pack_end(chevron, Gtk::PACK_SHRINK);
  card.setChild(row);
  add(card);
  get_accessible()->set_description(line.get_text());
}

}  // namespace quorvel::admin
