/*
 * Builds the referral sheet's content and fills it from the referral record. The constructor lays
 * out the title and explanation, then a load view whose content box holds the link, copy button,
 * stats and footnote; it shows a 14-day placeholder bonus and only then starts the request. When a
 * record arrives, showRecord rewrites every text from it and keeps a copy for copyLink. The copy
 * button's look depends only on linkCopied, which setCopyLook reads. showReferralSheet wraps the
 * content in a Sheet with side margins and presents it on the page stack.
 */
#include "features/referral/referral_sheet.h"

#include <glibmm/main.h>

#include "api/client.h"
#include "kit/theme/styles.h"
#include "kit/widgets/clipboard.h"
#include "kit/widgets/label_style.h"
#include "kit/overlay/sheet.h"
#include "runtime/async.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "state/app_state.h"
#include "state/service_site.h"

namespace quorvel {

namespace {

// "14 дней", "21 день", "22 дня".
std::string days(long long n) { return std::to_string(n) + ruPlural(n, " день", " дня", " дней"); }

// Bonus used by the explanation until a record arrives; showRecord then replaces it with the
// record's bonusDays.
constexpr long long kBonusDaysUntilKnown = 14;

// Takes the style by value, so the caller's style is left unchanged.
TextStyle withLineHeight(TextStyle s, double h) {
  s.lineHeight = h;
  return s;
}

// WRAP_WORD_CHAR breaks at words but also inside a word longer than the line, so one long word
// cannot widen the sheet.
void wrapped(Gtk::Label& label, const TextStyle& style) {
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  styleLabel(label, style);
}

}  // namespace

ReferralSheet::ReferralSheet(ApiClient& client, const ServiceSite& site, std::function<void(const std::string&)> tell)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      api(client),
      service(site),
      view([this]() { return api.referral(); }, [this](Gtk::Box&, const Referral& r) { showRecord(r); }),
      copyIcon(icons::copy(), 18, palette::white) {
  set_name("referral-sheet");

  title.set_name("referral-title");
  title.set_text("Пригласите друга");
  wrapped(title, QvTheme::heading(19));
  pack_start(title, false, false);

  explanation.set_name("referral-explanation");
  explanation.set_margin_top(10);
  wrapped(explanation, withLineHeight(QvTheme::body(14.5, 400, palette::mutedText), 1.4));
  pack_start(explanation, false, false);

  view.set_name("referral-load");
  view.set_margin_top(16);
  // Only a given callback is installed; an empty tell leaves the view as it is.
  if (tell) view.setOnReloadFailed(std::move(tell));
  // The loaded widgets go inside the view's content box, not into the sheet itself.
  view.content().pack_start(loaded, false, false);
  pack_start(view, false, false);

  loaded.set_name("referral-loaded");
  loaded.set_margin_top(2);
  linkBox.get_style_context()->add_class(styles::linkBox);
  link.set_name("referral-link");
  link.set_selectable(true);
  link.set_xalign(0);
  link.set_line_wrap(true);
  // A link has no spaces, so WRAP_CHAR lets it break between any two characters.
  link.set_line_wrap_mode(Pango::WRAP_CHAR);
  styleLabel(link, QvTheme::body(14.5, 400, palette::text));
  linkBox.pack_start(link, true, true);
  loaded.pack_start(linkBox, false, false);

  copy.set_name("referral-copy");
  copy.get_style_context()->add_class(styles::filledButton);
  copy.set_margin_top(12);
  copyContent.set_halign(Gtk::ALIGN_CENTER);
  copyContent.pack_start(copyIcon, false, false);
  copyContent.pack_start(copyLabel, false, false);
  copy.add(copyContent);
  copy.signal_clicked().connect([this] { copyLink(); });
  loaded.pack_start(copy, false, false);

  stats.set_name("referral-stats");
  stats.set_margin_top(14);
  wrapped(stats, QvTheme::body(13.5, 400, palette::mutedText));
  loaded.pack_start(stats, false, false);

  footnote.set_name("referral-footnote");
  footnote.set_margin_top(10);
  wrapped(footnote, withLineHeight(QvTheme::body(12.5, 400, palette::dimText), 1.35));
  loaded.pack_start(footnote, false, false);

  // Every widget exists before explain, setCopyLook and reload fill them; the request starts last.
  show_all();
  explain(kBonusDaysUntilKnown);
  setCopyLook();
  reload();
}

// Error maps to failed, loading to loading, and every other phase to loaded.
ReferralSheet::Shown ReferralSheet::shown() const {
  switch (view.phase()) {
    case LoadViewBase::Phase::error: return Shown::failed;
    case LoadViewBase::Phase::loading: return Shown::loading;
    default: return Shown::loaded;
  }
}

// With a width from an earlier allocation, answers as if asked for that width, so wrapped labels
// report their full height; before the first allocation laidOutWidth is 0 and the box's usual
// answer is used.
void ReferralSheet::get_preferred_height_vfunc(int& minimum, int& natural) const {
  if (laidOutWidth > 0) get_preferred_height_for_width_vfunc(laidOutWidth, minimum, natural);
  else Gtk::Box::get_preferred_height_vfunc(minimum, natural);
}

void ReferralSheet::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Only a width change matters; skipping an unchanged width also stops the queued resize from
  // looping back here forever.
  if (allocation.get_width() == laidOutWidth) return;
  laidOutWidth = allocation.get_width();
  // Asked again once this layout pass is over (a request made inside the
  // allocation would be lost with it).
  tasks.after(0, [this] { queue_resize(); });
}

void ReferralSheet::explain(long long bonusDays) {
  explanation.set_text("Отправьте другу свою ссылку. Когда он впервые оплатит подписку, вы оба получите по " +
                       days(bonusDays) + ".");
}

// Keeps the record for copyLink, then rewrites every text. Example: invited 3, paid 1, earnedDays
// 14 gives "Приглашено: 3 · оплатили: 1 · вы получили: 14 дней"; with nobody invited, the personal
// code is shown instead.
void ReferralSheet::showRecord(const Referral& r) {
  record = r;
  explain(r.bonusDays);
  link.set_text(r.link);
  if (r.invited > 0) {
    stats.set_text("Приглашено: " + std::to_string(r.invited) + " · оплатили: " + std::to_string(r.paid) +
                   " · вы получили: " + days(r.earnedDays));
  } else {
    stats.set_text("Ваш код: " + r.code + ". Пока никого не пригласили.");
  }
  footnote.set_text("Друг может указать ваш код и сам — в личном кабинете на " + service.primaryMirror() +
                    ", до своей первой оплаты.");
}

void ReferralSheet::copyLink() {
  // Before any record has loaded there is no link, so the click does nothing.
  if (!record) return;
  copyText(record->link);
  // Stays until the sheet closes.
  linkCopied = true;
  setCopyLook();
}

void ReferralSheet::setCopyLook() {
  copyIcon.setIcon(linkCopied ? icons::check() : icons::copy());
  copyLabel.set_text(linkCopied ? "Ссылка скопирована" : "Скопировать ссылку");
  styleLabel(copyLabel, QvTheme::body(15, 700, palette::white));
  // The accessible name follows the visible label, so the copied state is announced too.
  copy.get_accessible()->set_name(copyLabel.get_text());
}

void showReferralSheet(PageContext& context) {
  auto sheet = std::make_unique<Sheet>("Пригласите друга");
  PageStack& pages = context.pages;
  // Gtk::manage hands the content to the sheet that packs it; the tell lambda holds pages by
  // reference, so the page stack must outlive the sheet.
  auto* content = Gtk::manage(
      new ReferralSheet(context.state.api, context.state.service(),
                        [&pages](const std::string& sentence) { pages.showMessage(sentence); }));
  content->set_margin_start(20);
  content->set_margin_end(20);
  content->set_margin_bottom(8);
  sheet->setBody(*content);
  context.pages.present(std::move(sheet));
}

}  // namespace quorvel
