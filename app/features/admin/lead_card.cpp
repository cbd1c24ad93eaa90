/*
 * Builds one lead's card. A title row holds the company name and a status pill, the contact lines
 * are joined into one selectable label, and the quoted comment appears only when it is non-empty.
 * Then comes a row of chips, one per move the status allows. A chip only passes its target status
 * to onMove; the card never changes the status itself.
 */
#include "features/admin/lead_card.h"

#include "kit/theme/text_roles.h"
#include "kit/widgets/text_button.h"

namespace quorvel::admin {

LeadCard::LeadCard(const AdminLead& lead, std::function<void(const std::string&)> onMove)
    : GlassCard(Insets::all(14)), status(metrics::tagPill, toneColor(leadStatusOf(lead.status).tone), leadStatusOf(lead.status).label) {
  set_name("admin-lead");
  company.set_text(lead.company);
  company.set_xalign(0);
  company.set_line_wrap(true);
  styleLabel(company, text_roles::cardTitle());
  first.pack_start(company, Gtk::PACK_SHRINK);
  first.pack_start(status, Gtk::PACK_SHRINK);

  std::string lines;
  // A newline goes only between entries, so ["a", "b"] gives "a\nb" with no leading or trailing
  // break, and no lines leave the label empty.
  for (const auto& l : leadLines(lead)) lines += (lines.empty() ? "" : "\n") + l;
  details.set_text(lines);
  details.set_xalign(0);
  details.set_selectable(true);
  details.set_line_wrap(true);
  styleLabel(details, text_roles::secondary());
  column.pack_start(first, Gtk::PACK_SHRINK);
  column.pack_start(details, Gtk::PACK_SHRINK);
  if (!lead.comment.empty())
    column.pack_start(*label("«" + lead.comment + "»", QvTheme::body(13, 400)), Gtk::PACK_SHRINK);
  for (const auto& move : leadMoves(lead.status)) {
    Color c = toneColor(move.tone);
    auto* chip = Gtk::manage(new TextButton("→ " + move.label, QvTheme::body(12.5, 700, c), c.withOpacity(0.13), 10));
    chip->set_name("admin-lead-move");
    chip->get_accessible()->set_name("→ " + move.label);
    // The target is copied into the handler by value, so a click still sends the right status
    // after the loop's move is gone.
    std::string target = move.status;
    chip->signal_clicked().connect([onMove, target] { onMove(target); });
    chips.pack_start(*chip, Gtk::PACK_SHRINK);
  }
  column.pack_start(chips, Gtk::PACK_SHRINK);
  setChild(column);
  // Uses the pill's own text, so the accessible name holds the same status the card shows, after
  // the company name and a comma.
  get_accessible()->set_name(lead.company + ", " + status.text());
}

}  // namespace quorvel::admin
