/*
 * Builds the server picker sheet: a header with the refresh button and a body drawn from AppState.
 * Each coalesced state change runs rebuild, which refills the body through fill only when the
 * server generation or whitelist mode has changed; otherwise it only updates pings and selection
 * on rows that already exist. Server groups are virtual lists whose ServerTile rows are made on
 * demand and kept current by updateTile. A loop measures pings for the visible rows on a timer.
 * Refresh and choice hand their work to the state, and onClosing drops the listener and cancels
 * the sheet's own tasks and timers.
 */
#include "features/servers/server_sheet.h"

#include "kit/controls/radio_mark.h"
#include "kit/icons/glyphs.h"
#include "kit/layout/list_row.h"
#include "kit/layout/virtual_list.h"
#include "kit/theme/metrics.h"
#include "kit/widgets/flag_icon.h"
#include "kit/widgets/paint.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/ping_badge.h"
#include "runtime/async.h"
#include "shell/page_stack.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

constexpr int kLeadSide = 38;

// The 38 × 38 box at the start of a tile, filled with the tile colour at
// 13 %, holding the flag (or an icon).
class LeadBox : public Gtk::Box {
 public:
  LeadBox() {
    set_size_request(kLeadSide, kLeadSide);
    set_valign(Gtk::ALIGN_CENTER);
  }
  void setTint(Color c) {
    tint = c;
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override {
    cairo_t* cr = ctx->cobj();
    paint::roundedRect(cr, 0, 0, get_allocated_width(), get_allocated_height(), 11);
    // Fills the rounded box with the tint at 13 % opacity, then draws the flag or icon over it.
    tint.withOpacity(0.13).setSource(cr);
    cairo_fill(cr);
    return Gtk::Box::on_draw(ctx);
  }

 private:
  Color tint = palette::mutedText;
};

std::string subtitleOf(const VpnServer& s) {
  // A server with an exit names that exit before its variant; other servers get a hint for their
  // protocol, e.g. hysteria2 reads "<variant> · если сайты грузятся медленно".
  if (s.exit) return "Вход в России · выход " + *s.exit + " · " + s.variantLabel();
  std::string text = s.variantLabel();
  if (s.protocol == ServerProtocol::hysteria2) text += " · если сайты грузятся медленно";
  else if (s.protocol == ServerProtocol::xhttp) text += " · если обычный блокируют";
  return text;
}

// Returns nullopt when the URL has no entry in the state's pings.
std::optional<int> pingOf(const AppState& st, const std::string& url) {
  auto it = st.pings.find(url);
  return it == st.pings.end() ? std::nullopt : it->second;
}

}  // namespace

// One tile: a server or the automatic choice.
class ServerTile : public ListRow {
 public:
  // Only choosable tiles get a radio and are pressable; whitelist tiles are shown but cannot be
  // picked.
  ServerTile(const std::string& title, const std::string& subtitle, bool choosable, std::string link = "")
      : ListRow(title, subtitle), url(std::move(link)), radio(20), choosable(choosable) {
    set_name(title);
    setLeading(lead);
    lead.show();
    if (choosable) trailingBox().pack_end(radio, false, false);
    setActive(choosable);
  }
  void setFlag(const std::string& flag) {
    // The tile is given a flag (servers) or an icon (the automatic tile), either one packed into
    // the lead box.
    flagIcon = std::make_unique<FlagIcon>(flag, 19);
    flagIcon->set_halign(Gtk::ALIGN_CENTER);
    flagIcon->set_valign(Gtk::ALIGN_CENTER);
    lead.pack_start(*flagIcon, true, true);
    flagIcon->show();
  }
  void setIcon(Icon icon) {
    iconView = std::make_unique<IconView>(std::move(icon), 19, palette::mutedText);
    iconView->set_halign(Gtk::ALIGN_CENTER);
    iconView->set_valign(Gtk::ALIGN_CENTER);
    lead.pack_start(*iconView, true, true);
    iconView->show();
  }
  // Only a change touches the widgets: a rebuild passes every row on screen.
  void setPing(std::optional<int> ping, bool measuring) {
    // The first call always creates the badge, even before any ping is known.
    if (!badge) {
      badge = std::make_unique<PingBadge>(ping, measuring);
      trailingBox().pack_start(*badge, false, false);
      badge->show();
    } else if (shownPing == ping && shownMeasuring == measuring) {
      return;
    }
    shownPing = ping;
    shownMeasuring = measuring;
    badge->set(ping, measuring);
  }
  void setSelected(bool selected) {
    // shownSelected starts empty, so the first call always applies the tint, radio and mark.
    if (shownSelected == selected) return;
    shownSelected = selected;
    Color c = selected ? palette::accent : palette::mutedText;
    lead.setTint(c);
    if (iconView) iconView->setColor(c);
    if (choosable) {
      radio.set(selected, palette::accent);
      setChoice(selected);
    }
    // A selected tile gets an accent mark; isSelected reads it back through marked().
    setMark(selected ? std::optional<Mark>(Mark{palette::accent, 0.07, 0.45, 14}) : std::nullopt);
  }
  bool isSelected() const { return marked(); }
  bool isChoosable() const { return choosable; }
  PingBadge* pingBadge() { return badge.get(); }

  const std::string url;  // the server's identity; empty for the automatic tile

 private:
  LeadBox lead;
  std::unique_ptr<FlagIcon> flagIcon;
  std::unique_ptr<IconView> iconView;
  std::unique_ptr<PingBadge> badge;
  RadioMark radio;
  bool choosable;
  std::optional<int> shownPing;
  bool shownMeasuring = false;
  std::optional<bool> shownSelected;
};

// The listener is added before the first rebuild, and the ping loop starts last, once groups exist
// for serversInView.
ServerSheet::ServerSheet(PageContext& context) : Sheet("Выбор сервера"), ctx(context) {
  get_style_context()->add_class("qv-server-sheet");
  title.set_text("Выбор сервера");
  title.set_xalign(0);
  styleLabel(title, QvTheme::heading(17));
  header.set_margin_start(20);
  header.set_margin_end(12);
  header.set_margin_bottom(8);
  header.pack_start(title, true, true);
  header.pack_end(refresh, false, false);
  refresh.signal_clicked().connect([this] { startRefresh(); });
  setHeader(header);
  header.show_all();

  body.set_name("server-list");
  body.set_margin_start(12);
  body.set_margin_end(12);
  body.set_margin_bottom(8);
  setBody(body);

  listening = ctx.state.addCoalescedListener([this] { rebuild(); });
  rebuild();
  tasks.run(pingLoop(), "live pings");
}

ServerSheet::~ServerSheet() = default;

void ServerSheet::onClosing() {
  // Timers end with the sheet, and no answer reaches it any more.
  listening = {};
  tasks.cancelAll();
  // resultTimer is kept apart from tasks, so a new refresh can cancel a pending return to idle
  // without touching the ping loop.
  resultTimer.cancelAll();
}

Task<void> ServerSheet::pingLoop() {
  AppState* st = &ctx.state;
  for (;;) {
    // Sleeps first, so the first measurement comes one period after the sheet opens.
    co_await sleep(kPingEveryMs);
    // Only the rows in view: a list of thousands is not measured every 3 s.
    // The measurement is the state's own work: it is not cancelled with us.
    spawn(st->measureSome(serversInView()), "live pings");
  }
}

std::vector<VpnServer> ServerSheet::serversInView() const {
  std::vector<VpnServer> out;
  for (auto& group : groups) {
    auto [first, last] = group.list->visibleRange();
    // The index is also checked against the group's size, so a visible range longer than the list
    // is cut short; e.g. range [3, 8) over 5 servers yields servers 3 and 4.
    for (std::size_t i = first; i < last && i < group.servers.size(); ++i) out.push_back(group.servers[i]);
  }
  return out;
}

void ServerSheet::startRefresh() {
  // A second press while busy is ignored.
  if (refresh.state() == RefreshSubButton::State::busy) return;
  // Cancels a pending return to idle from the previous result, so it cannot overwrite the new busy
  // state.
  resultTimer.cancelAll();
  refresh.setState(RefreshSubButton::State::busy);
  tasks.run(runRefresh(), "server list refresh");
}

Task<void> ServerSheet::runRefresh() {
  // The reload is the state's: closing the sheet does not stop it, so the
  // list is fresh when it opens again.
  Pending<bool> reloaded = ctx.pages.writes().start(ctx.state.refreshSubscription(), "subscription reload");
  bool ok = co_await reloaded;
  refresh.setState(ok ? RefreshSubButton::State::succeeded : RefreshSubButton::State::failed);
  // After kResultShownMs the button returns to idle. The sheet is passed as a coroutine parameter
  // because parameters are copied into the frame, while captures of a temporary lambda would
  // dangle.
  resultTimer.run(
      [](ServerSheet* self) -> Task<void> {
        co_await sleep(kResultShownMs);
        self->refresh.setState(RefreshSubButton::State::idle);
      }(this),
      "refresh result");
}

void ServerSheet::choose(std::optional<std::string> url) {
  // Reconnecting may take a while; it is the state's work, not the sheet's.
  spawn(ctx.state.selectServer(std::move(url)), "server choice");
  // The sheet closes at once, without waiting for the reconnect.
  close();
}

void ServerSheet::rebuild() {
  const AppState& st = ctx.state;
  // shape is the pair the body was last filled for; e.g. turning whitelist mode on refills it,
  // while a new ping does not.
  const auto next = std::make_pair(st.serversGeneration(), st.whitelistMode());
  if (!shape || *shape != next) {
    shape = next;
    fill();
  }
  // Pings and the choice change in place, so the focus stays where it was;
  // only the rows that exist (those on screen) are looked at.
  active = st.activeServer();
  // With the automatic choice on, no server tile counts as chosen; only the automatic tile is
  // selected.
  chosen = st.autoServer() ? std::nullopt : st.selectedServerUrl();
  if (autoTile) autoTile->setSelected(st.autoServer());
  // refreshAll runs updateTile on each existing row of every group.
  for (auto& group : groups) group.list->refreshAll();
}

void ServerSheet::updateTile(ServerTile& t) const {
  const AppState& st = ctx.state;
  t.setPing(pingOf(st, t.url), st.measuring);
  // Choosable tiles mark the chosen URL; whitelist tiles, which cannot be chosen, mark the server
  // in use.
  if (t.isChoosable()) t.setSelected(chosen && *chosen == t.url);
  else t.setSelected(active && active->url == t.url);
}

void ServerSheet::fill() {
  // Every widget fill adds goes into parts, so all of them are removed here; groups and autoTile
  // point into those widgets and are reset with them.
  for (auto& p : parts) body.remove(*p);
  parts.clear();
  groups.clear();
  autoTile = nullptr;
  const AppState& st = ctx.state;

  auto note = [&](const std::string& text, double size, Color color, const char* name) {
    auto label = std::make_unique<Gtk::Label>(text);
    label->set_name(name);
    label->set_xalign(0);
    label->set_line_wrap(true);
    TextStyle style = QvTheme::body(size, 400, color);
    style.lineHeight = 1.4;
    styleLabel(*label, style);
    label->set_margin_start(8);
    label->set_margin_end(8);
    label->set_margin_bottom(4);
    body.pack_start(*label, false, false);
    parts.push_back(std::move(label));
  };
  auto caption = [&](const std::string& text) {
    auto k = std::make_unique<Kicker>(text);
    k->set_name(text);
    k->set_halign(Gtk::ALIGN_START);
    k->set_margin_start(8);
    k->set_margin_top(12);
    k->set_margin_bottom(2);
    body.pack_start(*k, false, false);
    parts.push_back(std::move(k));
  };
  // A group of servers: rows are made only as they come into view.
  auto group = [&](std::vector<VpnServer> servers, bool choosable, const char* name) {
    groups.emplace_back();
    Group& g = groups.back();
    g.servers = std::move(servers);
    // make reads the servers through this pointer as rows come into view.
    const std::vector<VpnServer>* list = &g.servers;
    auto make = [this, list, choosable](std::size_t i) -> std::unique_ptr<Gtk::Widget> {
      const VpnServer& s = (*list)[i];
      auto t = std::make_unique<ServerTile>(s.displayName(), subtitleOf(s), choosable, s.url);
      t->setFlag(s.flag());
      // Each row captures its own URL by value for choose.
      if (choosable) t->setOnActivate([this, url = s.url] { choose(url); });
      // A new row is brought up to date at once, so it appears with its ping and selection.
      updateTile(*t);
      return t;
    };
    // Called for rows that already exist; every row make creates is a ServerTile, so the cast
    // holds.
    auto update = [this](std::size_t, Gtk::Widget& row) { updateTile(static_cast<ServerTile&>(row)); };
    auto v = std::make_unique<VirtualList>(metrics::serverRowHeight, metrics::listRowGap, make, update);
    v->set_name(name);
    v->setCount(g.servers.size());
    g.list = v.get();
    body.pack_start(*v, false, false);
    parts.push_back(std::move(v));
  };

  // Three layouts: with no servers, only a note. In whitelist mode, its servers without choice, or
  // only a note when there are none. Otherwise the automatic tile, then countries and backup
  // protocols, each group shown only when it is not empty.
  if (st.servers.empty()) {
    note("Список серверов появится после входа", 13.5, palette::mutedText, "no-servers");
  } else if (st.whitelistMode()) {
    auto list = st.whitelistServers();
    note(list.empty() ? "Серверы для обхода белых списков скоро появятся. Пока подключаемся к обычному."
                      : "Включён обход белых списков: подходящий сервер выбирается автоматически. Чтобы выбрать "
                        "вручную, выключите переключатель на главном экране.",
         13, palette::mutedText, "whitelist-note");
    if (!list.empty()) group(std::move(list), false, "whitelist-servers");
  } else {
    // The automatic tile has no URL; choosing it passes nullopt to choose.
    auto a = std::make_unique<ServerTile>("Автоматически", "Сервер с наименьшей задержкой", true);
    a->setIcon(glyphs::sparkle());
    a->setOnActivate([this] { choose(std::nullopt); });
    autoTile = a.get();
    body.pack_start(*a, false, false);
    parts.push_back(std::move(a));
    auto main = st.mainServers();
    if (!main.empty()) {
      caption("Страны");
      group(std::move(main), true, "main-servers");
    }
    auto extra = st.extraServers();
    if (!extra.empty()) {
      caption("Запасные протоколы");
      note("Если обычное подключение работает плохо или медленно", 12, palette::dimText, "extra-note");
      group(std::move(extra), true, "extra-servers");
    }
  }
  // Makes every newly packed part visible.
  body.show_all();
}

}  // namespace quorvel
