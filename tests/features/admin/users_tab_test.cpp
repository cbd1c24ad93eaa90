// The users tab and its sheets on a real page stack over the local backend:
// the search's pause, the action chips and their messages, the device-limit
// dialog, deletion and the detail sheet with unlinking.
#include "features/admin/user_detail_sheet.h"
#include "features/admin/user_sheet.h"
#include "features/admin/user_tile.h"
#include "features/admin/users_tab.h"
#include "kit/overlay/dialog.h"
#include "shell/page_stack.h"
#include "console_fixture.h"

namespace quorvel::admin {
namespace {

using test::hasLabel;

class UsersTabTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    test::ConsoleTest::SetUp();
    if (HasFatalFailure()) return;
    // pages() builds the page stack that the sheets and dialogs in these tests are presented on.
    pages();
    shown = std::make_unique<test::Shown>(*pageStack, 480, 900);
  }
  void TearDown() override {
    // The window over the page stack goes before the base teardown, as in SetUp's reverse order.
    shown.reset();
    test::ConsoleTest::TearDown();
  }

  // The user as the backend lists it now.
  nlohmann::json userRecord(const std::string& email) {
    std::string token = backend().tokenFor("staff@quorvel.test");
    // The search is by the email, and only an entry whose email is a string equal to it is
    // returned. Otherwise the result is JSON null, which the deletion test checks for.
    for (auto& u : backend().api("GET", "/admin/users?q=" + email, token).json())
      if (u.value("email", nlohmann::json()).is_string() && u["email"] == email) return u;
    return nullptr;
  }
  // Builds the client's user value from the backend's current record, so a sheet opened later sees
  // earlier changes.
  AdminUser userOf(const std::string& email) { return AdminUser::fromJson(userRecord(email)); }

  // Opens the action sheet of `email` over the page stack.
  UserSheet& openSheet(const std::string& email) {
    // The page stack takes ownership through present. The returned reference stays usable only
    // while the sheet is presented.
    auto sheet = std::make_unique<UserSheet>(*api, pages(), userOf(email));
    UserSheet& s = *sheet;
    pages().present(std::move(sheet));
    // settle lets the sheet be shown before the test looks inside it.
    test::settle();
    return s;
  }
  Gtk::Button* chip(Gtk::Widget& root, const std::string& text) {
    // A chip is found by its accessible name among the widgets named admin-user-action. It is
    // nullptr when none matches, so a test can assert a chip is gone or back.
    for (auto* w : test::allNamed(root, "admin-user-action"))
      if (w->get_accessible()->get_name() == text) return dynamic_cast<Gtk::Button*>(w);
    return nullptr;
  }
  void failEverywhere(const char* fault) {
    for (const char* d : {"m1.localhost", "m2.localhost", "m3.localhost"}) backend().setFault(d, fault);
  }
  std::string message() { return pages().messages().shown() ? pages().messages().text() : ""; }

  std::unique_ptr<test::Shown> shown;
};

TEST_F(UsersTabTest, FiveQuickKeysLoadOnceAfterThePause) {
  UsersTab tab(*api, pages());
  test::Shown window(tab, 480, 900);
  ASSERT_TRUE(test::spinUntil([&] { return !test::allOf<UserTile>(tab).empty(); }));
  // The tab's first load is one request with no query.
  ASSERT_EQ(requestsTo("/admin/users"), 1);
  std::string text;
  // Five characters, 60 ms apart: the pause only ends after the last one, so at most one search
  // request follows.
  for (char c : std::string("anna.")) {
    text += c;
    tab.searchField().set_text(text);
    test::spinFor(60);
  }
  EXPECT_EQ(requestsTo("/admin/users"), 1) << "nothing while typing";
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/users") == 2; }));
  test::spinFor(600);
  // The search text is sent as q= after the first empty query.
  EXPECT_EQ(queriesTo("/admin/users"), (std::vector<std::string>{"", "q=anna."}));
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
  // Every tile left after the search has "anna." in its accessible name.
  for (auto* tile : test::allOf<UserTile>(tab))
    EXPECT_NE(tile->get_accessible()->get_name().find("anna."), std::string::npos);
}

TEST_F(UsersTabTest, LeavingTheTabCancelsAPendingSearch) {
  {
    UsersTab tab(*api, pages());
    test::Shown window(tab, 480, 900);
    ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
    tab.searchField().set_text("vera");
  }
  // The tab was destroyed with "vera" typed but not yet sent. After 700 ms the log must still hold
  // only the first load.
  test::spinFor(700);
  EXPECT_EQ(queriesTo("/admin/users"), std::vector<std::string>{""});
}

TEST_F(UsersTabTest, ASuccessfulChipClosesTheSheetAndTheListReloads) {
  UsersTab tab(*api, pages());
  test::Shown window(tab, 480, 900);
  ASSERT_TRUE(test::spinUntil([&] { return !tab.loading(); }));
  auto before = userRecord("user@quorvel.test").at("expire").get<long long>();
  tab.openSheet(userOf("user@quorvel.test"));
  test::settle();
  auto* sheet = dynamic_cast<UserSheet*>(pages().topLayer());
  ASSERT_NE(sheet, nullptr);
  // The sheet shows devices in use against the limit and where the limit comes from: 1 of 3, from
  // the plan.
  EXPECT_TRUE(hasLabel(*sheet, "Устройства: 1 из 3 (по тарифу)"));
  // Counted from here, before the test asks the backend itself (its own
  // look at the users goes to the same address).
  int listLoads = requestsTo("/admin/users");
  // "+30 дн." extends expire by 30 × 86400 = 2,592,000 seconds, as checked at the end.
  chip(*sheet, "+30 дн.")->clicked();
  // The sheet is busy right after the click, before the backend answers.
  EXPECT_TRUE(sheet->busy());
  ASSERT_TRUE(test::spinUntil([&] { return pages().topLayer() == nullptr; }));
  EXPECT_EQ(message(), "Продлено на 30 дн.");
  // Closing the sheet after a success reloads the list once, so the count rises by exactly one.
  ASSERT_TRUE(test::spinUntil([&] { return requestsTo("/admin/users") == listLoads + 1; }))
      << "the list loads again when the sheet closes";
  EXPECT_EQ(userRecord("user@quorvel.test").at("expire").get<long long>(), before + 30 * 86400);
}

TEST_F(UsersTabTest, AFailedChipKeepsTheSheetOpen) {
  UserSheet& sheet = openSheet("user@quorvel.test");
  failEverywhere("json403");
  chip(sheet, "Сбросить трафик")->clicked();
  // Waiting for the sheet to stop being busy means the failure has come back. The 30000 ms limit
  // allows for the failing requests to all three hosts.
  ASSERT_TRUE(test::spinUntil([&] { return !sheet.busy(); }, 30000));
  EXPECT_EQ(pages().topLayer(), &sheet);
  EXPECT_FALSE(sheet.isClosed());
  // A failed action's message is the failure text after "Не получилось: ".
  EXPECT_EQ(message(), "Не получилось: Доступ запрещён");
  EXPECT_NE(chip(sheet, "Сбросить трафик"), nullptr) << "the actions are back";
}

TEST_F(UsersTabTest, BlockAndUnblock) {
  struct Case {
    const char* chip;
    const char* message;
    const char* status;
  };
  // The order matters: the unblock case needs the user blocked by the case before it.
  const Case cases[] = {{"Заблокировать", "Пользователь заблокирован", "disabled"},
                        {"Разблокировать", "Пользователь разблокирован", "active"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    UserSheet& sheet = openSheet("user@quorvel.test");
    ASSERT_NE(chip(sheet, c.chip), nullptr);
    chip(sheet, c.chip)->clicked();
    ASSERT_TRUE(test::spinUntil([&] { return pages().topLayer() == nullptr; }));
    EXPECT_EQ(message(), c.message);
    // Block sets the backend status to disabled and unblock sets it back to active.
    EXPECT_EQ(userRecord("user@quorvel.test").at("status"), c.status);
  }
}

TEST_F(UsersTabTest, DeviceLimitDialogAcceptsOneToHundred) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // Only whole numbers 1 to 100 are accepted: 0, 101, -3 and a word are rejected, and 1 and 100
  // are saved.
  const Case cases[] = {{"0", false}, {"101", false}, {"-3", false}, {"пять", false}, {"1", true}, {"100", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    UserSheet& sheet = openSheet("user@quorvel.test");
    chip(sheet, "Лимит устройств")->clicked();
    test::settle();
    auto* dialog = dynamic_cast<DeviceLimitDialog*>(pages().topLayer());
    ASSERT_NE(dialog, nullptr);
    // The dialog opens with the user's current devicesLimit already in the field.
    EXPECT_EQ(dialog->field().get_text(), std::to_string(sheet.user().devicesLimit)) << "pre-filled";
    dialog->field().set_text(c.text);
    dialog->saveButton().clicked();
    test::settle();
    if (!c.accepted) {
      // A rejected value leaves the dialog on top. The dialog and then the sheet are closed so the
      // next case starts with an empty stack.
      EXPECT_EQ(pages().topLayer(), dialog) << "the dialog stays";
      dialog->close();
      test::settle();
      sheet.close();
      test::settle();
      continue;
    }
    ASSERT_TRUE(test::spinUntil([&] { return pages().topLayer() == nullptr; }));
    EXPECT_EQ(message(), "Лимит устройств: " + c.text);
    // The saved limit is stored as devices_override with the same number that was typed.
    EXPECT_EQ(userRecord("user@quorvel.test").at("devices_override"), std::stoi(c.text));
  }
}

TEST_F(UsersTabTest, BackToThePlanSendsNoLimit) {
  UserSheet& sheet = openSheet("user@quorvel.test");
  // "+2 устр." adds two to the limit. With the plan's 3, that makes 5, and the saved value becomes
  // a personal override.
  chip(sheet, "+2 устр.")->clicked();
  ASSERT_TRUE(test::spinUntil([&] { return pages().topLayer() == nullptr; }));
  EXPECT_EQ(message(), "Лимит устройств: 5");
  EXPECT_EQ(userRecord("user@quorvel.test").at("devices_override"), 5);

  UserSheet& again = openSheet("user@quorvel.test");
  // The reopened sheet now says the limit is personal.
  EXPECT_TRUE(hasLabel(again, "Устройства: 1 из 5 (персональный лимит)"));
  chip(again, "Лимит устройств")->clicked();
  test::settle();
  auto* dialog = dynamic_cast<DeviceLimitDialog*>(pages().topLayer());
  ASSERT_NE(dialog, nullptr);
  // The plan button clears the override, so devices_override becomes JSON null rather than a
  // number.
  dialog->planButton().clicked();
  ASSERT_TRUE(test::spinUntil([&] { return pages().topLayer() == nullptr; }));
  EXPECT_EQ(message(), "Лимит устройств — по тарифу");
  EXPECT_TRUE(userRecord("user@quorvel.test").at("devices_override").is_null());
}

TEST_F(UsersTabTest, DeleteAsksFirst) {
  UserSheet& sheet = openSheet("anna.100@quorvel.test");
  chip(sheet, "Удалить")->clicked();
  test::settle();
  auto* dialog = dynamic_cast<Dialog*>(pages().topLayer());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(hasLabel(*dialog, "Удалить пользователя?"));
  EXPECT_TRUE(hasLabel(*dialog, "anna.100@quorvel.test будет удалён навсегда вместе с подпиской и историей платежей."));
  // Cancelling the question must leave the sheet on top and the user in the backend.
  dialog->cancelButton().clicked();
  test::settle();
  EXPECT_EQ(pages().topLayer(), &sheet);
  EXPECT_FALSE(userRecord("anna.100@quorvel.test").is_null());

  chip(sheet, "Удалить")->clicked();
  test::settle();
  // The confirm button deletes the user and closes the sheet. userRecord then finds no match and
  // returns null.
  dynamic_cast<Dialog*>(pages().topLayer())->actionButton().clicked();
  ASSERT_TRUE(test::spinUntil([&] { return pages().topLayer() == nullptr; }));
  EXPECT_EQ(message(), "Пользователь удалён");
  EXPECT_TRUE(userRecord("anna.100@quorvel.test").is_null());
}

TEST_F(UsersTabTest, DetailSheetHeightAndUnlink) {
  showUserDetail(*api, pages(), userOf("user@quorvel.test").id);
  test::settle();
  auto* detail = dynamic_cast<UserDetailSheet*>(pages().topLayer());
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(test::spinUntil([&] { return detail->loaded(); }));
  test::settle();
  // The sheet opens at 0.7 of the 900 px window, about 630 px, within 12 px.
  EXPECT_NEAR(detail->panel().get_allocated_height(), 900 * 0.7, 12);
  // 0.99 is above the largest share allowed, so share() becomes kMaxShare and the panel grows to
  // about 900 × 0.95 = 855 px.
  detail->setShare(0.99);
  test::settle();
  EXPECT_EQ(detail->share(), UserDetailSheet::kMaxShare);
  EXPECT_NEAR(detail->panel().get_allocated_height(), 900 * 0.95, 12);
  // 0.2 is below the open share, so share() becomes kOpenShare.
  detail->setShare(0.2);
  EXPECT_EQ(detail->share(), UserDetailSheet::kOpenShare);

  EXPECT_TRUE(hasLabel(*detail, "Ноутбук"));
  // The detail sheet lists three consent tiles for this user.
  EXPECT_EQ(test::allOf<ConsentTile>(*detail).size(), 3u);
  auto unlinks = test::allNamed(*detail, "admin-detail-unlink");
  ASSERT_EQ(unlinks.size(), 1u);
  dynamic_cast<Gtk::Button*>(unlinks[0])->clicked();
  test::settle();
  auto* dialog = dynamic_cast<Dialog*>(pages().topLayer());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(hasLabel(*dialog, "Отвязать устройство?"));
  dialog->actionButton().clicked();
  ASSERT_TRUE(test::spinUntil([&] { return message() == "Устройство отвязано"; }));
  // Once the unlink succeeds the sheet reloads and the one unlink button goes away. "нет" is shown
  // in its place, and the backend counts 0 devices.
  ASSERT_TRUE(test::spinUntil([&] { return test::allNamed(*detail, "admin-detail-unlink").empty(); }));
  EXPECT_TRUE(hasLabel(*detail, "нет"));
  EXPECT_EQ(userRecord("user@quorvel.test").at("devices_used"), 0);
}

// After an unlink the old document no longer tells the truth: a reload that
// fails shows its sentence in its place.
TEST_F(UsersTabTest, AFailedReloadAfterUnlinkShowsTheFailureInsteadOfTheOldDevices) {
  long long id = userOf("user@quorvel.test").id;
  showUserDetail(*api, pages(), id);
  test::settle();
  auto* detail = dynamic_cast<UserDetailSheet*>(pages().topLayer());
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(test::spinUntil([&] { return detail->loaded(); }));
  auto unlinks = test::allNamed(*detail, "admin-detail-unlink");
  ASSERT_EQ(unlinks.size(), 1u);
  // The backend's /__dev/fail-next makes the next request to this user's detail path fail once,
  // with status 400 and the given text.
  nlohmann::json fail = {{"path", "/admin/users/" + std::to_string(id) + "/detail"}, {"times", 1}, {"status", 400},
                         {"detail", "Карточка недоступна"}};
  ASSERT_EQ(backend().api("POST", "/__dev/fail-next", "", &fail).status, 200);
  dynamic_cast<Gtk::Button*>(unlinks[0])->clicked();
  test::settle();
  dynamic_cast<Dialog*>(pages().topLayer())->actionButton().clicked();
  // The unlink itself succeeds, and only the reload of the detail fails.
  ASSERT_TRUE(test::spinUntil([&] { return message() == "Устройство отвязано"; }));
  // Both flags false means the reload has ended without a document.
  ASSERT_TRUE(test::spinUntil([&] { return !detail->loaded() && !detail->loading(); }));
  test::settle();
  auto onScreen = [&](const std::string& text) {
    for (auto* l : test::allOf<Gtk::Label>(*detail))
      if (l->get_mapped() && l->get_text() == text) return true;
    return false;
  };
  // The reload's failure text replaces the old devices, and the old device name must not stay on
  // screen.
  EXPECT_TRUE(onScreen("Карточка недоступна"));
  EXPECT_FALSE(onScreen("Ноутбук"));
}

}  // namespace
}  // namespace quorvel::admin
