/*
 * Builds the announcement tab: a slot for the announcement now published, and a form with a title
 * entry, a body view with a placeholder overlay and character counters, a push switch and a
 * publish button. Construction loads the current announcement. Publishing and withdrawing start
 * writes through the shared Writes, then reload the current card and report through the snack. A
 * busy flag blocks a second publish while one runs.
 */
#include "features/admin/announcement_tab.h"

#include <glib.h>

#include "api/client.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/text_button.h"
#include "runtime/text.h"

namespace quorvel::admin {

namespace {

// The entry's max length caps the title; the buffer's change handler caps the body. Both count
// characters.
constexpr int kTitleLimit = 120;
constexpr int kBodyLimit = 2000;

// Counts characters, not bytes: "Привет" is 12 bytes but 6 characters, the same unit the entry's
// max length uses.
long utf8Length(const std::string& s) { return g_utf8_strlen(s.c_str(), -1); }

}  // namespace

// No value means the reply said nothing about a push; true means a push went out; false means only
// the banner appeared.
std::string publishedMessage(const std::optional<bool>& pushed) {
  if (!pushed) return "Опубликовано — увидят все пользователи";
  return *pushed ? "Опубликовано, пуш отправлен на устройства"
                 : "Баннер опубликован, но пуш не ушёл (Firebase ещё не подключён)";
}

AnnouncementTab::AnnouncementTab(ApiClient& client, Writes& w, Snack s)
    : api(client), writes(w), snack(std::move(s)), publish("Опубликовать", [this] { startPublish(); }) {
  set_name("admin-announcement");
  formColumn.pack_start(*label("Новое уведомление", QvTheme::heading(17)), Gtk::PACK_SHRINK);
  formColumn.pack_start(*label("Появится баннером на главном экране у всех пользователей.",
                               text_roles::secondary()),
                        Gtk::PACK_SHRINK);

  title.set_name("admin-announcement-title");
  title.set_placeholder_text("Заголовок");
  title.set_max_length(kTitleLimit);
  title.get_accessible()->set_name("Заголовок");
  // Counters refresh on each edit.
  title.signal_changed().connect([this] { updateCounters(); });
  formColumn.pack_start(title, Gtk::PACK_SHRINK);
  titleCounter.set_xalign(1);
  formColumn.pack_start(titleCounter, Gtk::PACK_SHRINK);

  body.set_name("admin-announcement-body");
  body.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  body.set_left_margin(14);
  body.set_right_margin(14);
  body.set_top_margin(12);
  body.set_bottom_margin(12);
  body.set_accepts_tab(false);
  body.get_accessible()->set_name("Текст уведомления");
  // Up to four lines show; longer text scrolls inside the field.
  bodyFrame.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Four lines of 20 px plus the 12 px top and 12 px bottom margins give 104 px; equal min and max
  // fix the height.
  bodyFrame.set_min_content_height(4 * 20 + 24);
  bodyFrame.set_max_content_height(4 * 20 + 24);
  bodyFrame.set_name("admin-announcement-body-frame");
  // The same frame as every multi-line field of the application.
  bodyFrame.get_style_context()->add_class("qv-text-area");
  bodyFrame.add(body);
  bodyHint.set_text("Текст уведомления");
  bodyHint.set_xalign(0);
  bodyHint.set_valign(Gtk::ALIGN_START);
  bodyHint.set_margin_top(12);
  bodyHint.set_margin_start(16);
  styleLabel(bodyHint, QvTheme::body(14.5, 400, palette::mutedText));
  bodyOverlay.add(bodyFrame);
  bodyOverlay.add_overlay(bodyHint);
  // Clicks on the placeholder go through to the text view beneath.
  bodyOverlay.set_overlay_pass_through(bodyHint, true);
  body.get_buffer()->signal_changed().connect([this] {
    auto buffer = body.get_buffer();
    // Pasting 2050 characters erases the last 50. The erase fires this signal again, that call
    // sees 2000 and updates the counters, so this call returns early.
    if (buffer->get_char_count() > kBodyLimit) {
      buffer->erase(buffer->get_iter_at_offset(kBodyLimit), buffer->end());
      return;
    }
    updateCounters();
  });
  formColumn.pack_start(bodyOverlay, Gtk::PACK_SHRINK);
  bodyCounter.set_xalign(1);
  formColumn.pack_start(bodyCounter, Gtk::PACK_SHRINK);

  auto* pushTexts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  pushTexts->pack_start(*label("Отправить пуш", QvTheme::body(14, 600)), Gtk::PACK_SHRINK);
  pushTexts->pack_start(*label("Придёт на телефоны, даже если приложение закрыто",
                               text_roles::caption()),
                        Gtk::PACK_SHRINK);
  // Push starts switched on.
  push.set_active(true);
  push.set_valign(Gtk::ALIGN_CENTER);
  push.set_name("admin-announcement-push");
  push.get_accessible()->set_name("Отправить пуш");
  pushRow.pack_start(*pushTexts, Gtk::PACK_EXPAND_WIDGET);
  pushRow.pack_end(push, Gtk::PACK_SHRINK);
  formColumn.pack_start(pushRow, Gtk::PACK_SHRINK);
  publish.set_name("admin-announcement-publish");
  formColumn.pack_start(publish, Gtk::PACK_SHRINK);
  form.setChild(formColumn);

  column().pack_start(currentSlot, Gtk::PACK_SHRINK);
  column().pack_start(form, Gtk::PACK_SHRINK);
  // Sets "0/120" and "0/2000" and shows the body hint before anything is typed.
  updateCounters();
  show_all();
  // `shown` is still empty, so the slot starts empty until loadCurrent fills it.
  rebuildCurrent();
  tasks.run(loadCurrent(), "announcement load");
}

void AnnouncementTab::updateCounters() {
  // The placeholder shows only while the body holds no characters.
  bodyHint.set_visible(body.get_buffer()->get_char_count() == 0);
  titleCounter.set_text(std::to_string(utf8Length(title.get_text())) + "/" + std::to_string(kTitleLimit));
  styleLabel(titleCounter, QvTheme::body(11.5, 400, palette::dimText));
  bodyCounter.set_text(std::to_string(body.get_buffer()->get_char_count()) + "/" + std::to_string(kBodyLimit));
  styleLabel(bodyCounter, QvTheme::body(11.5, 400, palette::dimText));
}

namespace {
std::string failedSentence(const std::exception& e) { return "Не получилось: " + err(e); }
}  // namespace

void AnnouncementTab::say(const std::string& text) {
  // With no snack set, messages are dropped.
  if (snack) snack(text);
}

Task<void> AnnouncementTab::loadCurrent() {
  std::optional<Announcement> got;
  try {
    got = co_await api.currentAnnouncement();
  } catch (const std::exception&) {
    co_return;  // the card stays as it was
  }
  shown = std::move(got);
  rebuildCurrent();
}

void AnnouncementTab::rebuildCurrent() {
  // The slot is rebuilt from scratch each time; with no announcement it stays empty.
  clear(currentSlot);
  if (shown) {
    auto* card = Gtk::manage(new GlassCard(Insets::all(16), palette::accent.withOpacity(0.45)));
    card->set_name("admin-announcement-current");
    auto* col = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
    col->pack_start(*label("Сейчас показывается", QvTheme::body(12, 600, palette::mutedText)), Gtk::PACK_SHRINK);
    col->pack_start(*label(shown->title, text_roles::cardTitle()), Gtk::PACK_SHRINK);
    col->pack_start(*label(shown->body, QvTheme::body(13.5, 400)), Gtk::PACK_SHRINK);
    auto* withdraw = Gtk::manage(new TextButton("Снять", QvTheme::body(14, 700, palette::danger)));
    withdraw->set_name("admin-announcement-clear");
    withdraw->set_halign(Gtk::ALIGN_END);
    withdraw->get_accessible()->set_name("Снять");
    withdraw->signal_clicked().connect([this] { startClear(); });
    col->pack_start(*withdraw, Gtk::PACK_SHRINK);
    card->setChild(*col);
    currentSlot.pack_start(*card, Gtk::PACK_SHRINK);
  }
  currentSlot.show_all();
}

void AnnouncementTab::setBusy(bool busy) {
  isBusy = busy;
  publish.setLabel(busy ? "Публикуем…" : "Опубликовать");
  // An empty action makes the button ignore taps while busy, and startPublish checks the flag as
  // well.
  publish.setOnTap(busy ? GradientButton::Action{} : GradientButton::Action{[this] { startPublish(); }});
}

void AnnouncementTab::startPublish() {
  if (isBusy) return;
  tasks.run(publishNow(), "announcement publish");
}

void AnnouncementTab::startClear() { tasks.run(clearNow(), "announcement withdraw"); }

Task<void> AnnouncementTab::publishNow() {
  // Trimming makes a field of only spaces count as empty.
  std::string t = trimmed(title.get_text().raw());
  std::string b = trimmed(body.get_buffer()->get_text().raw());
  if (t.empty() || b.empty()) {
    say("Заполните заголовок и текст");
    co_return;
  }
  setBusy(true);
  // The write starts before the await, so it goes on through the shared writes even if the tab is
  // destroyed.
  Pending<std::optional<bool>> published =
      writes.start(api.publishAnnouncement(t, b, push.get_active()), "announcement publish", failedSentence);
  try {
    auto pushed = co_await published;
    // The fields are cleared only after success, so a failed publish keeps the text for another
    // try.
    title.set_text("");
    body.get_buffer()->set_text("");
    // loadCurrent swallows its own errors, so the success message still appears if the reload
    // fails.
    co_await loadCurrent();
    say(publishedMessage(pushed));
  } catch (const std::exception& e) {
    say(failedSentence(e));
  }
  // Reached after both success and failure, since the catch handles every std::exception.
  setBusy(false);
}

Task<void> AnnouncementTab::clearNow() {
  Pending<void> withdrawn = writes.start(api.clearAnnouncement(), "announcement withdraw", failedSentence);
  try {
    co_await withdrawn;
    // Reloads so the withdrawn card disappears from the slot.
    co_await loadCurrent();
    say("Уведомление снято");
  } catch (const std::exception& e) {
    say(failedSentence(e));
  }
}

}  // namespace quorvel::admin
