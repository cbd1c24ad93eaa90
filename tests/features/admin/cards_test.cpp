// Cards of the console built from records: servers, leads, consents, users
// and the staff chat's user card.
#include "features/admin/lead_card.h"
#include "features/admin/server_tile.h"
#include "features/admin/user_card.h"
#include "features/admin/user_tile.h"
#include "console_fixture.h"

namespace quorvel::admin {
namespace {

using test::hasLabel;

// Cards are built straight from records, with no backend behind them.
class CardsTest : public test::UiTest {};

// Builds a fixed exit server in which only the status and node id vary.
AdminServer server(const std::string& status, std::optional<long long> nodeId) {
  AdminServer s;
  s.ip = "203.0.113.35";
  s.city = "Хельсинки";
  s.role = "exit";
  s.status = status;
  s.nodeId = nodeId;
  return s;
}

TEST_F(CardsTest, ServerHealthAndReconnect) {
  struct Case {
    std::string status;
    std::optional<long long> nodeId;
    bool healthy;
    bool button;
  };
  // "connected" and "up" are healthy, and "down" is not. Only a down server with a node id gets a
  // reconnect button.
  const Case cases[] = {
      {"connected", 2, true, false}, {"up", std::nullopt, true, false},
      {"down", 3, false, true},      {"down", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + (c.nodeId ? " managed" : ""));
    std::vector<long long> reconnects;
    ServerTile tile(server(c.status, c.nodeId), {}, [&](long long node) { reconnects.push_back(node); });
    test::Shown shown(tile, 420, 200);
    EXPECT_NE(test::findNamed(tile, c.healthy ? "admin-server-up" : "admin-server-down"), nullptr);
    // A healthy tile has the plain border; an unhealthy one has the danger colour at half opacity.
    EXPECT_EQ(tile.outline(), c.healthy ? palette::border : palette::danger.withOpacity(0.5));
    EXPECT_EQ(tile.reconnectButton() != nullptr, c.button);
    // No ping is set in any case, so each tile shows "нет ответа".
    EXPECT_TRUE(hasLabel(tile, "нет ответа"));
    if (tile.reconnectButton()) {
      tile.reconnectButton()->clicked();
      // The button passes the tile's node id back to the callback.
      EXPECT_EQ(reconnects, std::vector<long long>{*c.nodeId});
    }
  }
}

TEST_F(CardsTest, ServerAddressCopiesTheIpFromTheKeyboard) {
  std::vector<std::string> copied;
  auto s = server("up", std::nullopt);
  s.provider = "Hetzner";
  s.load = 0.456;
  // The second argument receives copies and the third receives reconnects; only copying is wired
  // here.
  ServerTile tile(s, [&](const std::string& ip) { copied.push_back(ip); }, {});
  test::Shown shown(tile, 420, 200);
  EXPECT_TRUE(hasLabel(tile, "203.0.113.35 · Hetzner"));
  EXPECT_TRUE(hasLabel(tile, "46%"));
  tile.addressRow().grab_focus();
  GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
  // The window is referenced because gdk_event_free releases the event's reference to it.
  e->key.window = GDK_WINDOW(g_object_ref(tile.addressRow().get_window()->gobj()));
  e->key.keyval = GDK_KEY_c;
  e->key.state = GDK_CONTROL_MASK;
  // GTK expects a key event to carry a keyboard device.
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(tile.addressRow().gobj()), e);
  gdk_event_free(e);
  // Ctrl+C copies the bare IP, not the provider shown beside it.
  EXPECT_EQ(copied, std::vector<std::string>{"203.0.113.35"});
}

TEST_F(CardsTest, LeadChipsForTheOtherStatuses) {
  struct Case {
    std::string status;
    std::vector<std::string> chips;
  };
  const Case cases[] = {
      {"new", {"→ В работе", "→ Закрыта"}},
      {"done", {"→ Новая", "→ В работе"}},
      {"archived", {"→ Новая", "→ В работе", "→ Закрыта"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    AdminLead lead;
    lead.company = "ООО «Ромашка»";
    lead.contactName = "Мария";
    lead.email = "it@romashka.test";
    lead.status = c.status;
    std::vector<std::string> moved;
    LeadCard card(lead, [&](const std::string& s) { moved.push_back(s); });
    test::Shown shown(card, 420, 240);
    std::vector<std::string> chips;
    // The chips are identified by accessible name, which carries the "→" prefix.
    for (auto* w : test::allNamed(card, "admin-lead-move")) chips.push_back(w->get_accessible()->get_name());
    EXPECT_EQ(chips, c.chips);
    dynamic_cast<Gtk::Button*>(test::allNamed(card, "admin-lead-move").back())->clicked();
    // Clicking one chip reports exactly one move.
    EXPECT_EQ(moved.size(), 1u);
  }
}

TEST_F(CardsTest, ConsentOfAnUnlistedKind) {
  AdminConsent c;
  c.email = "a@quorvel.test";
  c.kind = "offer";
  c.granted = true;
  c.docVersion = "2024-11";
  ConsentTile tile(c);
  // An unlisted kind is shown raw after the prefix.
  EXPECT_EQ(tile.titleText(), "Согласие: offer");
  EXPECT_EQ(tile.lineText(), "a@quorvel.test · ред. 2024-11");
}

TEST_F(CardsTest, UserRowWithoutEmailOrTelegram) {
  AdminUser u;
  u.marzbanUsername = "qv_1042";
  u.status = "disabled";
  int taps = 0;
  UserTile tile(u, [&] { ++taps; });
  test::Shown shown(tile, 420, 100);
  EXPECT_TRUE(hasLabel(tile, "tg:?"));
  EXPECT_TRUE(hasLabel(tile, "заблокирован · безлимит · 0 ГБ"));
  // The whole tile is exposed to accessibility as a push button, and a click fires its callback
  // once.
  EXPECT_EQ(tile.get_accessible()->get_role(), Atk::ROLE_PUSH_BUTTON);
  test::clickCentre(tile);
  EXPECT_EQ(taps, 1);
}

TEST_F(CardsTest, StaffChatUserCardExpands) {
  SupportThread thread;
  thread.user = nlohmann::json::parse(
      R"({"email": "expired@quorvel.test", "devices": [{"name": "Старый телефон", "app_version": null, "model": null},
          {"name": "Ноутбук", "app_version": "2.5.1", "model": "Windows 11"}]})");
  thread.diagnostics = nlohmann::json::parse(R"j({"app": "2.5.1 (251)", "auto_server": true})j");
  // Collapsed, the card shows the contact and the device count but not the diagnostics section.
  UserCard collapsed(thread, false, {});
  collapsed.show_all();
  EXPECT_TRUE(hasLabel(collapsed, "expired@quorvel.test"));
  EXPECT_TRUE(hasLabel(collapsed, "2 устр."));
  EXPECT_FALSE(hasLabel(collapsed, "Сведения из приложения"));
  UserCard open(thread, true, {});
  open.show_all();
  // Expanded, each device is a deviceLine, and the diagnostics are listed as "key: value".
  EXPECT_TRUE(hasLabel(open, "• Старый телефон (до 2.4.9)"));
  EXPECT_TRUE(hasLabel(open, "• Ноутбук 2.5.1 · Windows 11"));
  EXPECT_TRUE(hasLabel(open, "Сведения из приложения"));
  EXPECT_TRUE(hasLabel(open, "auto_server: true"));

  std::vector<bool> states;
  UserCard tapped(thread, false, [&](bool now) { states.push_back(now); });
  tapped.show_all();
  // Each tap toggles the card and reports its new state, adding or removing the device lines.
  tapped.tap();
  EXPECT_TRUE(tapped.expanded());
  EXPECT_TRUE(hasLabel(tapped, "• Ноутбук 2.5.1 · Windows 11"));
  tapped.tap();
  EXPECT_FALSE(hasLabel(tapped, "• Ноутбук 2.5.1 · Windows 11"));
  EXPECT_EQ(states, (std::vector<bool>{true, false}));

  SupportThread anonymous;
  // A thread without a user shows the dash and 0 devices, and no diagnostics section even when
  // expanded.
  UserCard none(anonymous, true, {});
  none.show_all();
  EXPECT_TRUE(hasLabel(none, "—"));
  EXPECT_TRUE(hasLabel(none, "0 устр."));
  EXPECT_FALSE(hasLabel(none, "Сведения из приложения"));
}

}  // namespace
}  // namespace quorvel::admin
