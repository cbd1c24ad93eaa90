// The announcement tab against the local backend: the current announcement,
// publishing with and without a push, empty fields, withdrawing, failures.
#include "features/admin/announcement_tab.h"
#include "console_fixture.h"

namespace quorvel::admin {
namespace {

using test::hasLabel;

// The recorder captures this, so a tab given it must not outlive the fixture; each test builds its
// tab inside the test.
class AnnouncementTabTest : public test::ConsoleTest {
 protected:
  Snack recorder() {
    return [this](const std::string& text) { messages.push_back(text); };
  }
  std::vector<std::string> messages;
};

// true means the push went out, false means it was asked for and failed, and no value means no
// push was asked for.
TEST(AnnouncementMessages, ByThePushAnswer) {
  EXPECT_EQ(publishedMessage(true), "Опубликовано, пуш отправлен на устройства");
  EXPECT_EQ(publishedMessage(false), "Баннер опубликован, но пуш не ушёл (Firebase ещё не подключён)");
  EXPECT_EQ(publishedMessage(std::nullopt), "Опубликовано — увидят все пользователи");
}

TEST_F(AnnouncementTabTest, ShowsTheCurrentAnnouncement) {
  AnnouncementTab tab(*api, pages().writes(), recorder());
  test::Shown shown(tab, 480, 900);
  ASSERT_TRUE(test::spinUntil([&] { return test::findNamed(tab, "admin-announcement-current") != nullptr; }));
  EXPECT_TRUE(hasLabel(tab, "Сейчас показывается"));
  EXPECT_TRUE(hasLabel(tab, "Новые серверы"));
  // The character counters start at zero against limits of 120 and 2000.
  EXPECT_TRUE(tab.pushSwitch().get_active()) << "the push is on at first";
  EXPECT_TRUE(hasLabel(tab, "0/120"));
  EXPECT_TRUE(hasLabel(tab, "0/2000"));
}

TEST_F(AnnouncementTabTest, BlankFieldsAskForTextAndSendNothing) {
  AnnouncementTab tab(*api, pages().writes(), recorder());
  test::Shown shown(tab, 480, 900);
  // A title of spaces counts as blank.
  tab.titleField().set_text("   ");
  tab.bodyField().get_buffer()->set_text("Текст");
  test::clickCentre(tab.publishButton());
  test::spinFor(100);
  EXPECT_EQ(messages, std::vector<std::string>{"Заполните заголовок и текст"});
  EXPECT_EQ(requestsTo("/admin/announcement"), 0);
  EXPECT_EQ(tab.titleField().get_text(), "   ") << "the fields keep their text";
}

TEST_F(AnnouncementTabTest, PublishWithAndWithoutPushThenWithdraw) {
  AnnouncementTab tab(*api, pages().writes(), recorder());
  test::Shown shown(tab, 480, 900);
  struct Case {
    bool push;
    std::string title;
    std::string message;
  };
  // The local backend has no push service: a requested push reports that it
  // did not go out; no push asked gives no answer.
  const Case cases[] = {
      {true, "Работы ночью", "Баннер опубликован, но пуш не ушёл (Firebase ещё не подключён)"},
      {false, "Новые тарифы", "Опубликовано — увидят все пользователи"},
  };
  // Each round pads the title with spaces, sets the push switch and publishes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    messages.clear();
    tab.titleField().set_text("  " + c.title + " ");
    tab.bodyField().get_buffer()->set_text("Подробности");
    tab.pushSwitch().set_active(c.push);
    tab.publishButton().clicked();
    // The busy state, label and disabled button are set at the click itself, before any reply.
    EXPECT_TRUE(tab.busy());
    EXPECT_EQ(tab.publishButton().labelText(), "Публикуем…");
    EXPECT_FALSE(tab.publishButton().enabled());
    ASSERT_TRUE(test::spinUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_FALSE(tab.busy());
    // A success clears both fields.
    EXPECT_EQ(tab.titleField().get_text(), "");
    EXPECT_EQ(tab.bodyField().get_buffer()->get_text(), "");
    EXPECT_TRUE(hasLabel(tab, c.title)) << "the current card shows the new announcement";
  }

  messages.clear();
  auto* withdraw = dynamic_cast<Gtk::Button*>(test::findNamed(tab, "admin-announcement-clear"));
  ASSERT_NE(withdraw, nullptr);
  withdraw->clicked();
  ASSERT_TRUE(test::spinUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, std::vector<std::string>{"Уведомление снято"});
  // Withdrawing removes the current card, and the backend itself then reports no announcement.
  EXPECT_EQ(test::findNamed(tab, "admin-announcement-current"), nullptr);
  EXPECT_FALSE(backend().api("GET", "/announcements/current").json().at("announcement").is_object());
}

TEST_F(AnnouncementTabTest, AFailureKeepsTheFields) {
  AnnouncementTab tab(*api, pages().writes(), recorder());
  test::Shown shown(tab, 480, 900);
  // Waits for the current announcement first, so there is a card that must survive the failure.
  ASSERT_TRUE(test::spinUntil([&] { return tab.current().has_value(); }));
  tab.titleField().set_text(std::string(40, 'x'));
  tab.bodyField().get_buffer()->set_text("Текст");
  // The same 403 fault on all three hosts leaves no host that succeeds; the long timeout leaves
  // room for every host to fail.
  for (const char* d : {"m1.localhost", "m2.localhost", "m3.localhost"}) backend().setFault(d, "json403");
  test::clickCentre(tab.publishButton());
  ASSERT_TRUE(test::spinUntil([&] { return !messages.empty(); }, 30000));
  // The failure text carries the server's reason, and the fields keep what was typed.
  EXPECT_EQ(messages, std::vector<std::string>{"Не получилось: Доступ запрещён"});
  EXPECT_EQ(tab.titleField().get_text(), std::string(40, 'x'));
  EXPECT_FALSE(tab.busy());
  EXPECT_NE(test::findNamed(tab, "admin-announcement-current"), nullptr) << "the current card stays";
}

}  // namespace
}  // namespace quorvel::admin
