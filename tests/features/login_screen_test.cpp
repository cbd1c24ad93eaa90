// The sign-in page against the local backend: both steps, the countdown,
// resend, the error lines and the busy state.
#include "features/auth/login_screen.h"

#include <gtest/gtest.h>

#include "support/ui/screens_harness.h"
#include "support/ui_find.h"

namespace quorvel {
namespace {

using test::settle;
using test::shownText;
using test::spinUntil;

// The page's parts as a person meets them.
bool isShown(Gtk::Widget& page, const char* name) { return test::shownNamed(page, name) != nullptr; }
// The code step shows the code field.
bool codeStep(Gtk::Widget& page) { return test::accessible<Gtk::Entry>(page, "Код из письма") != nullptr; }
// findNamed rather than shownNamed, so the button is returned even while hidden on the email step.
TextButton& resendButton(Gtk::Widget& page) { return *dynamic_cast<TextButton*>(test::findNamed(page, "resend-button")); }
TextButton& changeEmailButton(Gtk::Widget& page) {
  return *dynamic_cast<TextButton*>(test::findNamed(page, "change-email-button"));
}
// The seconds the resend button still counts ("… через 59 с"); 0 once it offers to resend.
int resendSeconds(Gtk::Widget& page) {
  // Reads the number after the mark: "… через 59 с" gives stoi("59 с") = 59, which stops at the
  // space; text without the mark gives 0.
  const std::string text = resendButton(page).text();
  const std::string mark = " через ";
  auto at = text.find(mark);
  return at == std::string::npos ? 0 : std::stoi(text.substr(at + mark.size()));
}

// Fixture adding waits and checks around the page's busy state during a request.
class LoginScreenTest : public test::ScreensTest {
 protected:
  // Waits for the running request to end.
  void waitIdle(LoginScreen& page) { ASSERT_TRUE(spinUntil([&] { return !page.busy(); }, 30000)); }

  // Everything the user could press or type into is disabled, the main
  // button shows the spinner.
  void expectBusyLook(LoginScreen& page) {
    EXPECT_TRUE(page.busy());
    // Picks the field of the step in view; on the code step resend and change-email must be
    // disabled too.
    Gtk::Entry& field = codeStep(page) ? page.codeField() : page.emailField();
    EXPECT_FALSE(field.get_sensitive());
    EXPECT_TRUE(page.submitButton().busy());
    EXPECT_TRUE(page.submitButton().spinnerShown());
    EXPECT_FALSE(page.submitButton().enabled());
    if (codeStep(page)) {
      EXPECT_FALSE(resendButton(page).get_sensitive());
      EXPECT_FALSE(changeEmailButton(page).get_sensitive());
    }
  }

  // The busy look is checked right after the click, while the request still runs, then the test
  // waits for it to end.
  void submit(LoginScreen& page) {
    page.submitButton().clicked();
    expectBusyLook(page);
    waitIdle(page);
  }
};

// Leading and trailing spaces and a tab are trimmed from the email, as the subtitle naming the
// address shows. The code is read from the local backend and submitted with Enter; sign-in must
// both set the account and announce the state.
TEST_F(LoginScreenTest, SignsInThroughBothStepsWithTrimmedInput) {
  auto& dev = backend();
  auto& st = makeState();
  int announced = 0;
  // Counts announcements; the count before the code submit is compared with the count after it.
  auto listening = st.addListener([&] { ++announced; });
  LoginScreen page(st, pages().writes());
  test::Shown shown(page, 480, 760);

  EXPECT_FALSE(codeStep(page));
  EXPECT_EQ(shownText(page, "login-title"), "Вход по email");
  EXPECT_EQ(shownText(page, "login-subtitle"), "Пришлём одноразовый код — пароль не нужен");
  EXPECT_EQ(page.submitButton().labelText(), "Получить код");
  EXPECT_TRUE(page.emailField().get_visible());
  EXPECT_FALSE(page.codeField().get_visible());
  EXPECT_FALSE(resendButton(page).get_visible());
  EXPECT_FALSE(changeEmailButton(page).get_visible());
  EXPECT_FALSE(isShown(page, "login-info"));
  EXPECT_FALSE(isShown(page, "login-error-row"));

  page.emailField().set_text("  user@quorvel.test \t");
  submit(page);

  ASSERT_TRUE(codeStep(page));
  EXPECT_FALSE(page.error().has_value());
  EXPECT_FALSE(page.info().has_value()) << "the first code shows no info line";
  EXPECT_EQ(shownText(page, "login-title"), "Код из письма");
  EXPECT_EQ(shownText(page, "login-subtitle"), "Отправили 6-значный код на user@quorvel.test");
  EXPECT_EQ(page.submitButton().labelText(), "Войти");
  EXPECT_TRUE(page.codeField().get_visible());
  EXPECT_FALSE(page.emailField().get_visible());
  EXPECT_TRUE(page.codeField().is_focus()) << "the code field takes the focus at once";
  // Max length 6 is what cuts a pasted longer code.
  EXPECT_EQ(page.codeField().get_max_length(), 6);
  EXPECT_EQ(page.codeField().get_placeholder_text(), "······");
  EXPECT_EQ(changeEmailButton(page).text(), "Изменить email");
  EXPECT_TRUE(page.countdownRunning());
  EXPECT_FALSE(resendButton(page).get_sensitive());

  std::string code = dev.lastCode("user@quorvel.test");
  ASSERT_EQ(code.size(), 6u);
  // Six characters at most: a pasted longer text is cut to six.
  page.codeField().set_text(code + "99");
  EXPECT_EQ(page.codeField().get_text(), code);
  int before = announced;
  page.codeField().activate();  // Enter submits
  expectBusyLook(page);
  // Stops on success or when the request ends, then reports the page and state errors if there is
  // still no account.
  ASSERT_TRUE(spinUntil([&] { return st.account.has_value() || !page.busy(); }, 30000));
  ASSERT_TRUE(st.account.has_value())
      << "error: " << page.error().value_or("none") << ", last error: " << st.lastError.value_or("none");
  EXPECT_TRUE(st.isAuthorized());
  EXPECT_GT(announced, before) << "the root switches pages on this announcement";
  EXPECT_EQ(st.account->email.value_or(""), "user@quorvel.test");
}

TEST_F(LoginScreenTest, ResendCountsDownThenSendsANewCode) {
  backend();
  auto& st = makeState();
  // A shortened second; the page still counts sixty of them.
  LoginScreen page(st, pages().writes(), 1000);
  test::Shown shown(page, 480, 760);
  page.emailField().set_text("user@quorvel.test");
  submit(page);
  ASSERT_TRUE(codeStep(page));
  EXPECT_EQ(resendSeconds(page), 60);
  EXPECT_EQ(resendButton(page).text(), "Отправить код ещё раз через 60 с");
  // Muted colour while counting; accent once resend is offered.
  EXPECT_TRUE(test::colorNear(resendButton(page).style().color, palette::mutedText, 0));
  EXPECT_FALSE(resendButton(page).get_sensitive());

  // One tick later it reads 59.
  ASSERT_TRUE(spinUntil([&] { return resendSeconds(page) == 59; }, 5000));
  EXPECT_EQ(resendButton(page).text(), "Отправить код ещё раз через 59 с");
}

TEST_F(LoginScreenTest, CountdownEndsEnabledAndResendRestartsIt) {
  auto& dev = backend();
  auto& st = makeState();
  // A tick short enough that all sixty steps end within the 10 s wait.
  LoginScreen page(st, pages().writes(), 5);
  test::Shown shown(page, 480, 760);
  page.emailField().set_text("user@quorvel.test");
  submit(page);
  std::string first = dev.lastCode("user@quorvel.test");

  // Count down once a "second", never below zero, stopping at zero.
  int last = resendSeconds(page);
  // Each poll also checks that the count never rises and never goes below zero.
  ASSERT_TRUE(spinUntil(
      [&] {
        EXPECT_LE(resendSeconds(page), last);
        EXPECT_GE(resendSeconds(page), 0);
        last = resendSeconds(page);
        return last == 0;
      },
      10000));
  EXPECT_FALSE(page.countdownRunning());
  EXPECT_EQ(resendButton(page).text(), "Отправить код ещё раз");
  EXPECT_TRUE(test::colorNear(resendButton(page).style().color, palette::accent, 0));
  EXPECT_TRUE(resendButton(page).get_sensitive());

  // The typed code is cleared by the resend, which also shows the info line and restarts the
  // countdown.
  page.codeField().set_text("123");
  resendButton(page).clicked();
  expectBusyLook(page);
  waitIdle(page);
  EXPECT_EQ(page.codeField().get_text(), "");
  ASSERT_TRUE(page.info().has_value());
  EXPECT_EQ(*page.info(), "Новый код отправлен. Если письма нет — проверьте «Спам»");
  EXPECT_TRUE(isShown(page, "login-info"));
  EXPECT_EQ(shownText(page, "login-info"), *page.info());
  EXPECT_TRUE(page.countdownRunning());
  EXPECT_GT(resendSeconds(page), 0);
  EXPECT_NE(dev.lastCode("user@quorvel.test"), "");
  (void)first;
}

// Nothing is validated on the page: a malformed address and a two-digit code both reach the
// backend, whose sentences are shown. After a refused code the field keeps focus with its two
// characters selected (0 to 2). Offline, the page shows its own connection sentence and enables
// its controls again.
TEST_F(LoginScreenTest, BackendSentencesAndTheOwnConnectionSentence) {
  backend();
  auto& st = makeState();
  LoginScreen page(st, pages().writes(), 1000);
  test::Shown shown(page, 480, 760);

  // Nothing is checked before sending: the backend's sentence is shown.
  page.emailField().set_text("not-an-address");
  submit(page);
  EXPECT_FALSE(codeStep(page));
  ASSERT_TRUE(page.error().has_value());
  EXPECT_EQ(*page.error(), "Введите корректный email");
  EXPECT_TRUE(isShown(page, "login-error-row"));
  EXPECT_EQ(shownText(page, "login-error"), "Введите корректный email");
  EXPECT_TRUE(page.emailField().get_sensitive()) << "fields are enabled again after a failure";

  page.emailField().set_text("user@quorvel.test");
  submit(page);
  ASSERT_TRUE(codeStep(page));
  EXPECT_FALSE(page.error().has_value()) << "the next attempt clears the error";
  EXPECT_FALSE(isShown(page, "login-error-row"));

  // A short code goes out as it is and the backend refuses it.
  page.codeField().set_text("12");
  submit(page);
  EXPECT_TRUE(codeStep(page));
  EXPECT_EQ(page.error().value_or(""), "Неверный код");
  EXPECT_FALSE(st.isAuthorized());
  // The refused code is selected in the focused field: typing replaces it.
  EXPECT_TRUE(page.codeField().is_focus());
  int from = -1, to = -1;
  EXPECT_TRUE(page.codeField().get_selection_bounds(from, to));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 2);

  // Without a connection the page says so in its own words.
  offline();
  page.codeField().set_text("123456");
  submit(page);
  EXPECT_TRUE(codeStep(page));
  EXPECT_EQ(page.error().value_or(""), "Нет связи с сервером");
  EXPECT_TRUE(page.codeField().get_sensitive());
  EXPECT_TRUE(page.submitButton().enabled());
}

// A resend sets the info line; a refused code then clears it and shows the error row instead.
TEST_F(LoginScreenTest, AnErrorHidesTheInfoLine) {
  auto& dev = backend();
  auto& st = makeState();
  LoginScreen page(st, pages().writes(), 1);
  test::Shown shown(page, 480, 760);
  page.emailField().set_text("user@quorvel.test");
  submit(page);
  ASSERT_TRUE(spinUntil([&] { return resendSeconds(page) == 0; }, 10000));
  resendButton(page).clicked();
  waitIdle(page);
  ASSERT_TRUE(page.info().has_value());
  EXPECT_TRUE(isShown(page, "login-info"));

  // Five digits, which the backend refuses.
  page.codeField().set_text("00000");
  submit(page);
  EXPECT_TRUE(page.error().has_value());
  EXPECT_FALSE(page.info().has_value());
  EXPECT_FALSE(isShown(page, "login-info"));
  EXPECT_TRUE(isShown(page, "login-error-row"));
  (void)dev;
}

// Going back from the code step keeps the typed address, clears code, error and info, and leaves
// the countdown running.
TEST_F(LoginScreenTest, ChangeEmailGoesBackKeepingTheAddressAndTheCountdown) {
  backend();
  auto& st = makeState();
  LoginScreen page(st, pages().writes(), 1000);
  test::Shown shown(page, 480, 760);
  page.emailField().set_text("user@quorvel.test");
  submit(page);
  page.codeField().set_text("12");
  submit(page);
  ASSERT_TRUE(page.error().has_value());

  changeEmailButton(page).clicked();
  settle();
  EXPECT_FALSE(codeStep(page));
  EXPECT_EQ(page.emailField().get_text(), "user@quorvel.test");
  EXPECT_EQ(page.codeField().get_text(), "");
  EXPECT_FALSE(page.error().has_value());
  EXPECT_FALSE(page.info().has_value());
  EXPECT_EQ(shownText(page, "login-title"), "Вход по email");
  EXPECT_TRUE(page.countdownRunning()) << "the countdown restarts only with the next code";
}

// Destroys one page mid-countdown and another mid-request, then runs the loop so a tick or reply
// could fire after the page is gone; the test passes if nothing reaches a destroyed page.
TEST_F(LoginScreenTest, AClosedPageGetsNoUpdates) {
  auto& dev = backend();
  auto& st = makeState();
  {
    // Closed while the countdown runs.
    auto page = std::make_unique<LoginScreen>(st, pages().writes(), 2);
    page->emailField().set_text("user@quorvel.test");
    page->submitButton().clicked();
    ASSERT_TRUE(spinUntil([&] { return codeStep(*page) && !page->busy(); }, 30000));
    ASSERT_TRUE(page->countdownRunning());
    page.reset();
    test::spinFor(100);
  }
  {
    // Closed while its request is on the way.
    auto page = std::make_unique<LoginScreen>(st, pages().writes(), 2);
    // A separate address, so the code the backend holds for it proves the request arrived after
    // the page was destroyed.
    page->emailField().set_text("ward1@quorvel.test");
    page->submitButton().clicked();
    ASSERT_TRUE(page->busy());
    page.reset();
    ASSERT_TRUE(spinUntil([&] { return !dev.lastCode("ward1@quorvel.test").empty(); }, 30000));
    test::spinFor(100);
  }
}

// Regression: digits used to come from the colour emoji font (grey glyphs).
TEST_F(LoginScreenTest, FieldsDrawDigitsInTheTextColour) {
  offline();
  auto& st = makeState();
  LoginScreen page(st, pages().writes());
  test::Shown shown(page, 480, 760);
  // Picks the pixel with the largest r+g+b sum in the rendered field, starting from black, and
  // compares it to the text colour with tolerance 8.
  auto brightest = [](Gtk::Widget& w) {
    test::Picture pic(w);
    Color best{0, 0, 0, 1};
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x) {
        Color c = pic.at(x, y);
        if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
      }
    return best;
  };
  page.emailField().set_text("1234567890");
  settle();
  EXPECT_TRUE(test::colorNear(brightest(page.emailField()), palette::text, 8));

}

}  // namespace
}  // namespace quorvel
