/*
 * Builds the direct-apps picker: it loads the running programs, adds back the stored choices that
 * are not running, and shows them as rows with check marks in the order arrangeApps gives. The
 * `chosen` set is what every row, the header count and the final save read. toggle flips an id in
 * it, retickes the matching rows and updates the count. A search stores its text and asks the list
 * to refill, and the list's row builder is fill. onPageClosing saves the set once through the
 * application state and leaves that save running after the page is gone.
 */
#include "features/apps/apps_screen.h"

#include <glib.h>

#include <algorithm>

#include "kit/icons/glyphs.h"
#include "kit/layout/list_row.h"
#include "kit/widgets/paint.h"
#include "runtime/async.h"
#include "shell/page_stack.h"
#include "state/app_state.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/icons.h"
#include "runtime/text.h"

namespace quorvel {

namespace {

// Lowercases through GLib's UTF-8 routine, so Cyrillic labels compare without case too. The GLib
// buffer is copied into a std::string and then freed.
std::string lower(const std::string& s) {
  gchar* l = g_utf8_strdown(s.c_str(), -1);
  std::string out = l;
  g_free(l);
  return out;
}

// A generic program: a window with a title bar.
Icon programIcon() {
  // An 18×15 outline from (3, 4.5) to (21, 19.5), and a line across it at y = 9 that forms the
  // title bar.
  return Icon::drawn([](cairo_t* cr, double size, const Color& c) {
    glyphs::grid(cr, size);
    c.setSource(cr);
    cairo_set_line_width(cr, 1.8);
    paint::roundedRect(cr, 3, 4.5, 18, 15, 2.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 3, 9);
    cairo_line_to(cr, 21, 9);
    cairo_stroke(cr);
  });
}

// The check box at the end of a program row, in violet.
class CheckMark : public Gtk::DrawingArea {
 public:
  // The 22×22 request leaves 2 units around the 18×18 box that on_draw paints at (2, 2).
  CheckMark() {
    set_size_request(22, 22);
    set_valign(Gtk::ALIGN_CENTER);
  }
  // Returns early when nothing changes, so setting the same state again does not redraw.
  void set(bool on) {
    if (on == ticked) return;
    ticked = on;
    queue_draw();
  }

 protected:
  // One rounded-rect path serves both states. When ticked it is filled violet and a white tick
  // goes on top; otherwise it is only stroked in the border colour. Returning true ends the
  // drawing here.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override {
    cairo_t* cr = ctx->cobj();
    paint::roundedRect(cr, 2, 2, 18, 18, 5);
    if (ticked) {
      palette::violet.setSource(cr);
      cairo_fill(cr);
      palette::white.setSource(cr);
      cairo_set_line_width(cr, 2.2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_move_to(cr, 6.5, 11.2);
      cairo_line_to(cr, 9.6, 14.2);
      cairo_line_to(cr, 15.5, 8);
      cairo_stroke(cr);
    } else {
      palette::strongBorder.setSource(cr);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
    return true;
  }

 private:
  bool ticked = false;
};

}  // namespace

// A function-local static, built on the first call and shared after that. Lookups in it match the
// exact id, so letter case counts.
const std::set<std::string>& popularApps() {
  static const std::set<std::string> apps = {
      // banks
      "ru.sberbankmobile", "com.idamob.tinkoff.android", "ru.vtb24.mobilebanking.android",
      "ru.alfabank.mobile.android", "ru.raiffeisennews", "ru.gazprombank.android.mobilebank.app",
      "ru.rosbank.android",
      // telecom operators
      "ru.mts.mymts", "ru.megafon.mlk", "ru.beeline.services", "ru.tele2.mytele2", "ru.yota.android",
      // government services
      "ru.rostel",
      // marketplaces
      "ru.ozon.app.android", "com.wildberries.ru",
      // taxi, search, social network, cloud storage, maps, classifieds, messenger
      "ru.yandex.taxi", "ru.yandex.searchplugin", "com.vkontakte.android", "ru.yandex.disk",
      "ru.yandex.yandexmaps", "com.avito.android", "ru.oneme.app"};
  return apps;
}

// `seen` holds the lowercased ids of the running programs. Each chosen name whose lowercased form
// is new is appended, with the name as both label and id, and as a non-system program. Example:
// running "Firefox", chosen {"firefox", "bank"}: only "bank" is added. A second "BANK" in `chosen`
// would be skipped too.
std::vector<InstalledApp> mergeChosen(std::vector<InstalledApp> running, const std::vector<std::string>& chosen) {
  std::set<std::string> seen;
  for (const auto& a : running) seen.insert(lower(a.appId));
  for (const auto& name : chosen) {
    if (!seen.insert(lower(name)).second) continue;
    running.push_back({name, name, false});
  }
  return running;
}

std::vector<InstalledApp> arrangeApps(std::vector<InstalledApp> apps, const std::set<std::string>& selected,
                                      const std::string& rawQuery) {
  // With a query, only labels that contain it are kept. A stable sort then moves ordinary programs
  // ahead of system ones and keeps the loaded order within each group. Chosen and popular rank
  // play no part here.
  std::string query = lower(trimmed(rawQuery));
  if (!query.empty()) {
    std::erase_if(apps, [&](const InstalledApp& a) { return lower(a.label).find(query) == std::string::npos; });
    std::stable_sort(apps.begin(), apps.end(),
                     [](const InstalledApp& a, const InstalledApp& b) { return !a.isSystem && b.isSystem; });
    return apps;
  }
  // 0 for chosen (exact id), 1 for popular, 2 for the rest. Example: a chosen "Zoom" sorts before
  // an unchosen, unpopular "Avito", even though the labels would put them the other way.
  auto rank = [&](const InstalledApp& a) { return selected.count(a.appId) ? 0 : popularApps().count(a.appId) ? 1 : 2; };
  std::stable_sort(apps.begin(), apps.end(), [&](const InstalledApp& a, const InstalledApp& b) {
    // Keeps the comparison a strict ordering: an ordinary program goes before a system one, and no
    // pair is ever "less" both ways.
    if (a.isSystem != b.isSystem) return !a.isSystem;
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    return lower(a.label) < lower(b.label);
  });
  return apps;
}

class AppTile : public ListRow {
 public:
  AppTile(const InstalledApp& app, bool ticked, std::function<void()> onToggle)
      : ListRow(app.label), appId(app.appId), icon(programIcon(), 22, palette::mutedText) {
    set_name(app.appId);
    setLeading(icon);
    trailingBox().pack_end(mark, false, false);
    mark.show();
    // `popular` must be set before setTicked runs below, because the subtitle reads it.
    popular = popularApps().count(app.appId) > 0;
    setSubtitleStyle(QvTheme::body(12.5, 400, palette::dimText));
    setOnActivate(std::move(onToggle));
    setTicked(ticked);
  }
  // Keeps the drawn mark, the row's check state and the subtitle in step. "часто выбирают" shows
  // only on a popular row that is not ticked.
  void setTicked(bool on) {
    mark.set(on);
    setCheck(on);
    setSubtitle(popular && !on ? "часто выбирают" : "");
  }
  // Public, so that toggle can find every row of one id.
  const std::string appId;

 private:
  IconView icon;
  CheckMark mark;
  bool popular = false;
};

AppsScreen::AppsScreen(PageContext& context)
    : PageScaffold("Мимо VPN", [&context] { context.pages.pop(); }, PageMargins{.maxWidth = kPageColumnMaxWidth}),
      ctx(context),
      searchField("Поиск приложения", 0),
      notice(NoticeCard::Tone::attention,
             "В списке — только запущенные программы. Нет нужной — запустите её и откройте этот экран снова. После "
             "выбора VPN переподключится сам. Если отмеченная программа уже была открыта и не пошла напрямую — "
             "перезапустите её.") {
  set_name("apps");
  // `chosenOrder` keeps the stored order for the merge; `chosen` answers the lookups.
  chosenOrder = ctx.state.directApps();
  chosen = std::set<std::string>(chosenOrder.begin(), chosenOrder.end());

  count.set_name("chosen-count");
  headerEnd().pack_end(count, false, false);
  intro.set_text(
      "Отмеченные приложения работают напрямую, без VPN — например, банки. Всё остальное идёт через VPN.");
  intro.set_xalign(0);
  intro.set_line_wrap(true);
  styleLabel(intro, QvTheme::body(13.5, 400, palette::mutedText));
  column().set_spacing(14);
  column().pack_start(intro, false, false);
  searchField.setOnQuery([this](const std::string& q) {
    query = q;
    apps->refill();
  });
  column().pack_start(searchField, false, false);
  column().pack_start(notice, false, false);

  // The loader copies the list as stored when the page opened. A reload merges back only those
  // programs, not the ones toggled since.
  std::vector<std::string> stored = chosenOrder;
  apps = std::make_unique<LoadList<InstalledApp>>(
      [stored]() -> Task<std::vector<InstalledApp>> {
        auto running = co_await loadInstalledApps();
        co_return mergeChosen(std::move(running), stored);
      },
      [this](Gtk::Box& rows, const std::vector<InstalledApp>& items) { fill(rows, items); });
  apps->setErrorSentence("Не удалось получить список приложений");
  apps->setRetry(false);
  column().pack_start(*apps, true, true);
  show_all();
  // Shows the stored count right away, before any program has loaded.
  showCount();
  apps->load();
}

AppsScreen::~AppsScreen() = default;

void AppsScreen::showCount() {
  count.set_text(std::to_string(chosen.size()));
  styleLabel(count, QvTheme::body(16, 800, palette::violet));
  count.get_accessible()->set_name("Выбрано: " + std::to_string(chosen.size()));
}

// Rebuilds the tiles for one pass over the items. `tiles` is emptied first so that toggle only
// touches rows from this pass. arrangeApps puts system programs last, so the "Системные" header
// goes in once, right before the first of them.
void AppsScreen::fill(Gtk::Box& rows, const std::vector<InstalledApp>& items) {
  tiles.clear();
  bool headerShown = false;
  for (const auto& app : arrangeApps(items, chosen, query)) {
    if (app.isSystem && !headerShown) {
      headerShown = true;
      auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
      header->set_name("system-header");
      header->set_margin_top(16);
      header->set_margin_bottom(6);
      auto* title = Gtk::manage(new Gtk::Label("Системные"));
      title->set_xalign(0);
      styleLabel(*title, QvTheme::body(14.5, 700));
      auto* note = Gtk::manage(new Gtk::Label(
          "Службы системы: обновления, уведомления, вход в аккаунты. Отмечайте, только если точно знаете зачем."));
      note->set_xalign(0);
      note->set_line_wrap(true);
      styleLabel(*note, QvTheme::body(12.5, 400, palette::dimText));
      header->pack_start(*title, false, false);
      header->pack_start(*note, false, false);
      rows.pack_start(*header, false, false);
    }
    // The id is copied into the handler, so it does not depend on `app` after this loop.
    auto* tile = Gtk::manage(new AppTile(app, chosen.count(app.appId) > 0, [this, id = app.appId] { toggle(id); }));
    tiles.push_back(tile);
    rows.pack_start(*tile, false, false);
  }
}

// erase returns 0 when the id was absent, and then the id is inserted. Rows stay where they are
// until the next fill sorts them again. Every row with this id gets the new state.
void AppsScreen::toggle(const std::string& appId) {
  // Exact names: a running program that differs from a chosen one only in
  // letter case is another program.
  if (!chosen.erase(appId)) chosen.insert(appId);
  for (AppTile* t : tiles)
    if (t->appId == appId) t->setTicked(chosen.count(appId) > 0);
  showCount();
}

// `saved` makes a second call do nothing, so the choice is stored once per page.
void AppsScreen::onPageClosing() {
  if (saved) return;
  saved = true;
  std::vector<std::string> list(chosen.begin(), chosen.end());  // a set: plain character order
  // Saving (and the reconnect it may start) outlives the page.
  spawn(ctx.state.setDirectApps(std::move(list)), "direct apps");
}

}  // namespace quorvel
