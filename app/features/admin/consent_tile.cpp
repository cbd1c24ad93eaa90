/*
 * Builds the consent card: an icon chosen by the granted flag, beside a bold title and a caption
 * line that the admin formatting helpers produce.
 */
#include "features/admin/consent_tile.h"

#include "features/admin/admin_format.h"
#include "features/admin/admin_pieces.h"
#include "kit/icons/glyphs.h"
#include "kit/theme/text_roles.h"

namespace quorvel::admin {

ConsentTile::ConsentTile(const AdminConsent& c)
    : GlassCard(Insets::all(14)),
      icon(c.granted ? glyphs::check() : icons::close(), 22, c.granted ? palette::success : palette::danger) {
  set_name("admin-consent");
  icon.set_valign(Gtk::ALIGN_START);
  prepareLabel(title, consentTitle(c), QvTheme::body(14, 700));
  prepareLabel(line, consentLine(c), text_roles::caption());
  texts.pack_start(title, Gtk::PACK_SHRINK);
  texts.pack_start(line, Gtk::PACK_SHRINK);
  row.pack_start(icon, Gtk::PACK_SHRINK);
  row.pack_start(texts, Gtk::PACK_EXPAND_WIDGET);
  setChild(row);
}

// The card is managed, so the container that receives it frees it.
Gtk::Widget* consentTile(const AdminConsent& consent) { return Gtk::manage(new ConsentTile(consent)); }

}  // namespace quorvel::admin
