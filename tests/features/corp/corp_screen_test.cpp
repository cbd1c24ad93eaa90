// The employee screen against the local backend: the owner's and the device
// manager's views, adding with the error inside the dialog, switching on and
// off, and a load that fails as a whole.
#include "features/corp/corp_screen.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include "features/corp/add_employee_dialog.h"
#include "features/corp/corp_format.h"
#include "kit/overlay/dialog.h"
#include "kit/widgets/gradient_button.h"
#include "features/support/support_fixture.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;
using test::allNamed;
using test::named;
using test::settle;
using test::spinUntil;

// Each unit is truncated: 119 s is still under two minutes, 23 h 59 min gives 23 h, and 49 h
// divided by 24 gives 2 days.
TEST(CorpAgo, WholeUnitsTruncated) {
  const Time now = std::chrono::system_clock::now();
  struct Case {
    std::chrono::seconds before;
    const char* text;
  } cases[] = {
      {-1h, "только что"},  // a time in the future
      {0s, "только что"},
      {119s, "только что"},
      {120s, "2 мин назад"},
      {59min, "59 мин назад"},
      {60min, "1 ч назад"},
      {23h + 59min, "23 ч назад"},
      {24h, "1 дн назад"},
      {49h, "2 дн назад"},
      {24h * 400, "400 дн назад"},
  };
  // The first argument is the past moment and the second is the reference time, so a negative
  // `before` gives a time in the future.
  for (const auto& c : cases) EXPECT_EQ(ago(now - c.before, now), c.text) << c.before.count();
}

// Fixture over the support backend harness. `shown` keeps the window alive until the fixture is
// destroyed.
class CorpScreenTest : public test::SupportPagesTest {
 protected:
  // The screen is pushed before the window is shown. Loading counts as finished once the spinner
  // is gone, and the settle lets the cards lay out before any check.
  CorpScreen& open() {
    auto page = std::make_unique<CorpScreen>(context());
    // The reference is taken before the move, because `page` is empty afterwards. The page stack
    // then owns the screen.
    CorpScreen& screen = *page;
    pages().push(std::move(page));
    shown = std::make_unique<test::Shown>(pages(), 480, 1100);
    EXPECT_TRUE(spinUntil([&] { return test::findNamed(screen, "corp-spinner") == nullptr; }));
    settle();
    return screen;
  }
  // The card whose title is `title`.
  Gtk::Widget* card(CorpScreen& s, const std::string& title) {
    // The first card whose title label matches is returned. Callers assert on the result because
    // nullptr means no such card.
    for (auto* c : allNamed(s, "ward-card"))
      if (named<Gtk::Label>(*c, "ward-title")->get_text() == title) return c;
    return nullptr;
  }
  // Runs the entry `label` of the card's menu.
  void menu(Gtk::Widget& card, const std::string& label) {
    auto* button = named<Gtk::MenuButton>(card, "ward-menu");
    ASSERT_NE(button, nullptr);
    auto* popover = button->get_popover();
    ASSERT_NE(popover, nullptr);
    // Menu entries are matched by their accessible name, not by a visible label. Each match is
    // assumed to be a Gtk::Button.
    for (auto* e : allNamed(*popover, "ward-menu-entry"))
      if (auto acc = e->get_accessible(); acc && acc->get_name() == label) {
        static_cast<Gtk::Button*>(e)->clicked();
        settle();
        return;
      }
    // The test is marked failed but keeps running, so a caller that goes on reads the screen
    // unchanged.
    ADD_FAILURE() << "no menu entry " << label;
  }
  std::string errorText(CorpScreen& s) {
    auto* l = named<Gtk::Label>(s, "corp-error");
    // A hidden error label reads as an empty string even if it still holds an old sentence.
    return l->get_visible() ? std::string(l->get_text()) : std::string();
  }
  std::unique_ptr<test::Shown> shown;
};

// The owner account from the local backend has four of five seats taken. Its five cards include a
// foreign ward, so the count of cards differs from the count of seats.
TEST_F(CorpScreenTest, OwnerSeesSeatsOwnedAndForeignWards) {
  signedIn("corp@quorvel.test");
  auto& s = open();
  EXPECT_EQ(named<Gtk::Label>(s, "corp-explanation")->get_text(),
            "У каждого сотрудника своя учётка и свой ключ. Отключите уволенного — доступ пропадёт сразу, остальные не "
            "заметят. Занято 4 из 5 мест.");
  auto* add = named<GradientButton>(s, "add-employee-button");
  EXPECT_TRUE(add->get_visible());
  EXPECT_EQ(add->labelText(), "Добавить сотрудника");
  EXPECT_TRUE(add->enabled());
  EXPECT_EQ(allNamed(s, "ward-card").size(), 5u);

  // The accountant's card shows 2 of 3 devices, and each device has its own row.
  auto* accountant = card(s, "Иван Петров — бухгалтерия");
  ASSERT_NE(accountant, nullptr);
  EXPECT_EQ(named<Gtk::Label>(*accountant, "ward-email")->get_text(), "ward1@quorvel.test");
  EXPECT_EQ(named<Gtk::Label>(*accountant, "ward-devices-used")->get_text(), "2 из 3");
  EXPECT_EQ(allNamed(*accountant, "device-row").size(), 2u);
  EXPECT_EQ(named<Gtk::Label>(*accountant, "device-seen")->get_text(), "был(а) только что");

  auto* store = card(s, "Склад");
  // A switched-off employee is marked after the e-mail, on the same label.
  EXPECT_EQ(named<Gtk::Label>(*store, "ward-email")->get_text(), "ward3@quorvel.test · отключён");
  EXPECT_NE(test::findNamed(*card(s, "Дизайн"), "ward-no-devices"), nullptr);

  // The partner's laptop: devices only, no menu and no e-mail, but detachable.
  auto* foreign = card(s, "Филиал «Юг» — общий ноутбук");
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(test::findNamed(*foreign, "ward-menu"), nullptr);
  EXPECT_EQ(test::findNamed(*foreign, "ward-email"), nullptr);
  EXPECT_EQ(allNamed(*foreign, "detach-button").size(), 1u);
  EXPECT_EQ(named<Gtk::Label>(*foreign, "device-seen")->get_text(), "был(а) 5 ч назад");
}

TEST_F(CorpScreenTest, DeviceManagerSeesOnlyDevices) {
  signedIn("manager@quorvel.test");
  auto& s = open();
  EXPECT_EQ(named<Gtk::Label>(s, "corp-explanation")->get_text(),
            "Устройства, вошедшие в рабочую учётку. Отцепите лишнее — и освободится место в лимите.");
  EXPECT_FALSE(named<GradientButton>(s, "add-employee-button")->get_visible());
  // The manager sees one card and no menus, only the devices with their detach buttons.
  ASSERT_EQ(allNamed(s, "ward-card").size(), 1u);
  EXPECT_EQ(test::findNamed(s, "ward-menu"), nullptr);

  // Detaching asks first, then the device is gone.
  named<Gtk::Button>(s, "detach-button")->clicked();
  // Detaching first opens a single confirmation layer. Its action button performs the detach.
  ASSERT_TRUE(spinUntil([&] { return pages().layers() == 1; }));
  auto* ask = dynamic_cast<Dialog*>(pages().topLayer());
  ASSERT_NE(ask, nullptr);
  ask->actionButton().clicked();
  ASSERT_TRUE(spinUntil([&] { return test::findNamed(s, "ward-no-devices") != nullptr; }));
  EXPECT_EQ(errorText(s), "");
}

TEST_F(CorpScreenTest, AddDialogShowsTheRefusalInsideThenAdds) {
  signedIn("corp@quorvel.test");
  auto& s = open();
  named<GradientButton>(s, "add-employee-button")->clicked();
  ASSERT_EQ(pages().layers(), 1);
  auto* dialog = dynamic_cast<AddEmployeeDialog*>(pages().topLayer());
  ASSERT_NE(dialog, nullptr);
  auto* note = named<Gtk::Label>(*dialog, "employee-note");
  EXPECT_EQ(note->get_text(),
            "Сотрудник войдёт в приложение своей почтой по коду из письма. У него будет свой ключ и до 3 устройств.");

  // An empty address goes to the server, whose sentence replaces the note.
  named<Gtk::Button>(*dialog, "dialog-confirm")->clicked();
  ASSERT_TRUE(spinUntil([&] { return note->get_text() == "Укажите рабочую почту"; }));
  EXPECT_EQ(pages().layers(), 1);
  EXPECT_TRUE(named<Gtk::Button>(*dialog, "dialog-confirm")->get_sensitive());

  named<Gtk::Entry>(*dialog, "employee-email")->set_text("  new.hire@quorvel.test ");
  named<Gtk::Entry>(*dialog, "employee-name")->set_text(" Отдел кадров ");
  named<Gtk::Button>(*dialog, "dialog-confirm")->clicked();
  // While it adds, neither Escape nor a click on the scrim takes it away.
  dialog->dismiss();
  EXPECT_EQ(pages().layers(), 1);
  ASSERT_TRUE(spinUntil([&] { return pages().layers() == 0; }));
  ASSERT_TRUE(spinUntil([&] { return allNamed(s, "ward-card").size() == 6u; }));
  // The surrounding spaces typed into both fields have been trimmed in the request body.
  auto body = lastBody("/corp/employees");
  EXPECT_EQ(body.at("email"), "new.hire@quorvel.test");
  EXPECT_EQ(body.at("name"), "Отдел кадров");
  // Every seat is taken now.
  auto* add = named<GradientButton>(s, "add-employee-button");
  EXPECT_EQ(add->labelText(), "Все места заняты");
  EXPECT_FALSE(add->enabled());
  // The application's own list follows.
  ASSERT_TRUE(spinUntil([&] { return state->corpWards.size() == 6u; }));
}

TEST_F(CorpScreenTest, SwitchingOnAsksNothingSwitchingOffAsksFirst) {
  signedIn("corp@quorvel.test");
  auto& s = open();
  std::string token = tokenOf("corp@quorvel.test");
  // Counts the POST requests made under the ward path prefix, so that every switch sent to the
  // server can be checked.
  auto statusPosts = [&] { return requestsFor("/corp/wards/", "POST", true); };

  // Switching on shows no dialog layer and is sent at once.
  menu(*card(s, "Склад"), "Включить");
  EXPECT_EQ(pages().layers(), 0);
  ASSERT_TRUE(spinUntil([&] {
    auto* c = card(s, "Склад");
    return c && named<Gtk::Label>(*c, "ward-email")->get_text() == "ward3@quorvel.test";
  }));
  EXPECT_EQ(statusPosts(), 1);

  menu(*card(s, "Отдел продаж"), "Отключить");
  ASSERT_EQ(pages().layers(), 1);
  auto* ask = dynamic_cast<Dialog*>(pages().topLayer());
  ASSERT_NE(ask, nullptr);
  ask->cancelButton().clicked();
  ASSERT_TRUE(spinUntil([&] { return pages().layers() == 0; }));
  settle();
  EXPECT_EQ(statusPosts(), 1) << "cancelled: nothing sent";

  menu(*card(s, "Отдел продаж"), "Отключить");
  dynamic_cast<Dialog*>(pages().topLayer())->actionButton().clicked();
  ASSERT_TRUE(spinUntil([&] {
    auto* c = card(s, "Отдел продаж");
    return c && named<Gtk::Label>(*c, "ward-email")->get_text() == "ward2@quorvel.test · отключён";
  }));
  EXPECT_EQ(statusPosts(), 2);
}

// The backend is changed behind the screen's back: one of the accountant's devices is deleted, and
// the sales ward's device list is made to fail once with a 400.
TEST_F(CorpScreenTest, OneFailedDeviceListFailsTheWholeLoad) {
  signedIn("corp@quorvel.test");
  auto& s = open();
  std::string token = tokenOf("corp@quorvel.test");
  // Ward ids are looked up by e-mail directly from the API, using the owner's token.
  auto wards = backend().api("GET", "/corp/wards", token).json();
  long long accountant = 0, sales = 0;
  for (const auto& w : wards) {
    if (w.at("email") == "ward1@quorvel.test") accountant = w.at("id");
    if (w.at("email") == "ward2@quorvel.test") sales = w.at("id");
  }
  // Something the next load would show: one of the accountant's devices goes.
  auto devices = backend().api("GET", "/corp/wards/" + std::to_string(accountant) + "/devices", token).json();
  ASSERT_EQ(devices.size(), 2u);
  ASSERT_EQ(backend().api("DELETE", "/corp/wards/" + std::to_string(accountant) + "/devices/" +
                                        std::to_string(devices[0].at("id").get<long long>()), token).status, 200);
  // With times set to 1, only the next request to that one path fails, so the second refresh goes
  // through.
  nlohmann::json fail = {{"path", "/corp/wards/" + std::to_string(sales) + "/devices"}, {"times", 1}, {"status", 400},
                         {"detail", "Список устройств недоступен"}};
  ASSERT_EQ(backend().api("POST", "/__dev/fail-next", "", &fail).status, 200);

  // The failure in a single device list fails the whole load: the error sentence shows, and the
  // accountant's card keeps its two old rows instead of the partly loaded one.
  named<Gtk::Button>(s, "refresh-button")->clicked();
  ASSERT_TRUE(spinUntil([&] { return errorText(s) == "Список устройств недоступен"; }));
  EXPECT_EQ(allNamed(*card(s, "Иван Петров — бухгалтерия"), "device-row").size(), 2u) << "nothing of it is shown";

  // The next load succeeds and clears the error.
  named<Gtk::Button>(s, "refresh-button")->clicked();
  ASSERT_TRUE(spinUntil([&] { return errorText(s).empty(); }));
  EXPECT_EQ(allNamed(*card(s, "Иван Петров — бухгалтерия"), "device-row").size(), 1u);
}

}  // namespace
}  // namespace quorvel
