/*
 * Runs the sign-in card in two steps, chosen by inCodeStep. submit either asks the backend to mail
 * a code or checks the code and refreshes the account. Every change of state goes into fields
 * (isBusy, errorText, infoText, secondsLeft), and refresh is the one place that turns them into
 * the widgets' text, visibility and sensitivity. Requests go through `writes`, so they finish even
 * if the page is replaced, while the button handlers run in `tasks`. The resend countdown is a
 * single timer that each tick arms again until it reaches zero.
 */
#include "features/auth/login_screen.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <glibmm/ustring.h>

#include "api/client.h"
#include "kit/theme/styles.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/label_style.h"
#include "runtime/async.h"
#include "runtime/text.h"
#include "kit/icons/screen_icons.h"
#include "kit/icons/glyphs.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

// The countdown length, counted in ticks of `secondMs` each.
constexpr int kResendSeconds = 60;
// The message shown for any failure that is not an ApiException.
const char* const kNoConnection = ruleOf(FailureKind::signInNoConnection).sentence;

// A kit icon as a picture, for places that take pictures (entry icons).
Glib::RefPtr<Gdk::Pixbuf> iconPicture(const Icon& icon, int size, const Color& color) {
  // Paints the icon into an ARGB32 surface of size × size, copies it into a pixbuf and frees the
  // cairo objects. Glib::wrap takes over the reference that gdk_pixbuf_get_from_surface returned.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  icon.paint(cr, 0, 0, size, color);
  cairo_destroy(cr);
  GdkPixbuf* pb = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return Glib::wrap(pb);
}

}  // namespace

LoginScreen::LoginScreen(AppState& appState, Writes& w, unsigned second)
    : state(appState),
      writes(w),
      secondMs(second),
      errorIcon(glyphs::error(), 18, palette::danger),
      submitBtn("Получить код"),
      resendBtn("Отправить код ещё раз", QvTheme::body(13, 600, palette::mutedText)),
      changeBtn("Изменить email", QvTheme::body(13, 600, palette::mutedText)) {
  get_style_context()->add_class("quorvel-login");

  // Scrollable, centred column, at most 400 wide and 24 from the edges.
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller.set_hexpand(true);
  scroller.set_vexpand(true);
  scroller.get_style_context()->add_class(styles::transparent);
  setChild(scroller);
  column.set_halign(Gtk::ALIGN_CENTER);
  column.set_valign(Gtk::ALIGN_CENTER);
  column.property_margin() = 24;
  scroller.add(column);

  logo.set_halign(Gtk::ALIGN_CENTER);
  column.pack_start(logo, false, false);
  wordmark.set_halign(Gtk::ALIGN_CENTER);
  wordmark.set_margin_top(18);
  column.pack_start(wordmark, false, false);

  tagline.set_text("Свободный интернет.\nРоссийские сайты — напрямую.");
  tagline.set_justify(Gtk::JUSTIFY_CENTER);
  tagline.set_halign(Gtk::ALIGN_CENTER);
  tagline.set_line_wrap(true);
  tagline.set_margin_top(10);
  {
    TextStyle s = QvTheme::body(15, 400, palette::mutedText);
    s.lineHeight = 1.45;
    styleLabel(tagline, s);
  }
  column.pack_start(tagline, false, false);

  // The card: its contents change height with the step and the messages.
  card.setPadding(Insets::all(22));
  card.set_margin_top(28);
  card.setChild(cardSize);
  cardSize.add(cardColumn);
  column.pack_start(card, false, false);

  title.set_name("login-title");
  title.set_xalign(0);
  title.set_line_wrap(true);
  styleLabel(title, QvTheme::body(17, 800));
  cardColumn.pack_start(title, false, false);

  subtitle.set_name("login-subtitle");
  subtitle.set_xalign(0);
  subtitle.set_line_wrap(true);
  subtitle.set_margin_top(6);
  styleLabel(subtitle, text_roles::secondary());
  cardColumn.pack_start(subtitle, false, false);

  emailEntry.set_placeholder_text("Email");
  emailEntry.get_accessible()->set_name("Email");
  emailEntry.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  emailEntry.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  emailEntry.set_icon_from_pixbuf(iconPicture(screen_icons::atSign(), 20, palette::mutedText));
  emailEntry.set_margin_top(18);
  // Enter in this field runs the same submit as the button. submit's isBusy check drops a repeat
  // while a request is pending.
  emailEntry.signal_activate().connect([this] { tasks.run(submit(), "sign-in"); });
  cardColumn.pack_start(emailEntry, false, false);

  codeEntry.set_placeholder_text("······");
  codeEntry.get_accessible()->set_name("Код из письма");
  // A code has six digits, so the field takes no more than six characters.
  codeEntry.set_max_length(6);
  codeEntry.set_alignment(0.5);
  codeEntry.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  codeEntry.set_margin_top(18);
  codeEntry.get_style_context()->add_class(styles::codeEntry);
  codeEntry.signal_activate().connect([this] { tasks.run(submit(), "sign-in"); });
  cardColumn.pack_start(codeEntry, false, false);

  infoLine.set_name("login-info");
  infoLine.set_xalign(0);
  infoLine.set_line_wrap(true);
  infoLine.set_margin_top(12);
  styleLabel(infoLine, QvTheme::body(13, 400, palette::success));
  cardColumn.pack_start(infoLine, false, false);

  errorIcon.set_valign(Gtk::ALIGN_START);
  errorRow.pack_start(errorIcon, false, false);
  errorRow.set_name("login-error-row");
  errorMessage.set_name("login-error");
  errorMessage.set_xalign(0);
  errorMessage.set_line_wrap(true);
  styleLabel(errorMessage, QvTheme::body(13, 400, palette::danger));
  errorRow.pack_start(errorMessage, true, true);
  errorRow.set_margin_top(12);
  cardColumn.pack_start(errorRow, false, false);

  submitBtn.set_margin_top(18);
  submitBtn.setOnTap([this] { tasks.run(submit(), "sign-in"); });
  cardColumn.pack_start(submitBtn, false, false);

  resendBtn.set_name("resend-button");
  resendBtn.set_margin_top(8);
  resendBtn.set_halign(Gtk::ALIGN_CENTER);
  resendBtn.signal_clicked().connect([this] {
    // Repeats the button's sensitivity rules, so a click in the wrong step, while busy or during
    // the countdown does nothing.
    if (inCodeStep && !isBusy && secondsLeft <= 0) tasks.run(resend(), "code resend");
  });
  cardColumn.pack_start(resendBtn, false, false);

  changeBtn.set_name("change-email-button");
  changeBtn.set_halign(Gtk::ALIGN_CENTER);
  changeBtn.signal_clicked().connect([this] {
    if (!isBusy) changeEmail();
  });
  cardColumn.pack_start(changeBtn, false, false);

  trial.set_text("Новым пользователям — 5 дней бесплатно");
  trial.set_halign(Gtk::ALIGN_CENTER);
  trial.set_justify(Gtk::JUSTIFY_CENTER);
  trial.set_line_wrap(true);
  trial.set_margin_top(18);
  styleLabel(trial, text_roles::secondary());
  column.pack_start(trial, false, false);

  // Which of these show is the page's own business, not a show_all()'s.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&emailEntry, &codeEntry, &infoLine, &errorRow, &resendBtn,
                                                             &changeBtn})
    w->set_no_show_all(true);
  // errorRow is excluded from show_all, so its children are shown here by hand. After that only
  // errorRow's own visibility decides whether an error shows.
  errorIcon.show();
  errorMessage.show();
  show_all();
  // Sets the first visibility of the hidden widgets and the texts of the e-mail step.
  refresh();
}


LoginScreen::~LoginScreen() = default;

// Derives everything shown from the state fields, and calling it again is harmless. An error hides
// the info line. The code step's subtitle quotes the trimmed text of the e-mail field as it is
// now. Example: with secondsLeft = 42 the resend label reads "…через 42 с" in muted colour and
// cannot be clicked. At 0 it turns accent-coloured and can be clicked unless the page is busy.
void LoginScreen::refresh() {
  title.set_text(inCodeStep ? "Код из письма" : "Вход по email");
  subtitle.set_text(inCodeStep ? "Отправили 6-значный код на " + trimmed(emailEntry.get_text().raw())
                               : "Пришлём одноразовый код — пароль не нужен");

  emailEntry.set_visible(!inCodeStep);
  codeEntry.set_visible(inCodeStep);
  emailEntry.set_sensitive(!isBusy);
  codeEntry.set_sensitive(!isBusy);

  infoLine.set_visible(infoText && !errorText);
  if (infoText) infoLine.set_text(*infoText);
  errorRow.set_visible(errorText.has_value());
  if (errorText) errorMessage.set_text(*errorText);

  submitBtn.setLabel(inCodeStep ? "Войти" : "Получить код");
  submitBtn.setBusy(isBusy);

  resendBtn.set_visible(inCodeStep);
  changeBtn.set_visible(inCodeStep);
  if (secondsLeft >= 1) {
    resendBtn.setText("Отправить код ещё раз через " + std::to_string(secondsLeft) + " с");
    resendBtn.setStyle(QvTheme::body(13, 600, palette::mutedText));
  } else {
    resendBtn.setText("Отправить код ещё раз");
    resendBtn.setStyle(QvTheme::body(13, 600, palette::accent));
  }
  resendBtn.set_sensitive(!isBusy && secondsLeft <= 0);
  changeBtn.set_sensitive(!isBusy);
}

// Clears both messages, so a new attempt starts without the last outcome on screen.
void LoginScreen::startBusy() {
  isBusy = true;
  errorText.reset();
  infoText.reset();
  refresh();
}

// Rethrows only to sort the failure: an ApiException gives the backend's detail, anything else
// gives the no-connection sentence. It does not touch isBusy or refresh; the callers do both.
void LoginScreen::fail(std::exception_ptr e) {
  // The backend's sentence when it gave one; otherwise the page's own.
  try {
    std::rethrow_exception(e);
  } catch (const ApiException& api) {
    errorText = api.detail();
  } catch (...) {
    errorText = kNoConnection;
  }
}

namespace {

// Signing in changes the state: it runs as the application's work, so the
// page that the root replaces once signed in does not cut it short.
Task<void> signIn(AppState& st, std::string email, std::string code) {
  co_await st.api.verifyCode(email, code);
  // The stored token makes the state authorised; the refresh announces it
  // and the root puts the home page in place of this one.
  co_await st.refreshAccount();
}

}  // namespace

// Reads the e-mail and code before startBusy disables the entries. `codeWasShown` fixes which
// request this call makes, even though a successful e-mail step changes inCodeStep below.
Task<void> LoginScreen::submit() {
  if (isBusy) co_return;
  std::string email = trimmed(emailEntry.get_text().raw());
  bool codeWasShown = inCodeStep;
  std::string code = trimmed(codeEntry.get_text().raw());
  startBusy();
  // The code step runs signIn (check, then account refresh). The e-mail step only asks for a code.
  Pending<void> sent = codeWasShown ? writes.start(signIn(state, email, code), "sign-in")
                                    : writes.start(state.api.requestCode(email), "sign-in code");
  std::exception_ptr failure;
  try {
    co_await sent;
    // Success in the e-mail step moves to the code step, starts the countdown and clears any old
    // code.
    if (!codeWasShown) {
      inCodeStep = true;
      startCountdown();
      codeEntry.set_text("");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) fail(failure);
  isBusy = false;
  refresh();
  // After a code is sent, focus goes to the new code field. A refused code stays selected, so
  // typing replaces it. Other outcomes leave focus where it was.
  if (inCodeStep && !failure && !codeWasShown) codeEntry.grab_focus();
  if (inCodeStep && failure && codeWasShown) {
    // A refused code: selected and focused, so the next one replaces it.
    codeEntry.grab_focus();
    codeEntry.select_region(0, -1);
  }
}

// Same shape as submit, but always asks for a new code to the current e-mail. Success clears the
// code field, restarts the countdown and sets the info line, which the refresh below shows.
Task<void> LoginScreen::resend() {
  if (isBusy) co_return;
  std::string email = trimmed(emailEntry.get_text().raw());
  startBusy();
  Pending<void> sent = writes.start(state.api.requestCode(email), "code resend");
  std::exception_ptr failure;
  try {
    co_await sent;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    fail(failure);
  } else {
    codeEntry.set_text("");
    startCountdown();
    infoText = "Новый код отправлен. Если письма нет — проверьте «Спам»";
  }
  isBusy = false;
  refresh();
}

// Sets the full 60 and arms the first tick. Later ticks arm themselves in tick.
void LoginScreen::startCountdown() {
  secondsLeft = kResendSeconds;
  // The timer stops with the page, so no tick reaches a closed page.
  countdown.start(secondMs, [this] { tick(); });
  refresh();
}

// Each tick lowers the count and arms the next tick only while the count is above zero. Example:
// from 1 it drops to 0, is not armed again, and refresh turns the resend label active.
void LoginScreen::tick() {
  if (secondsLeft > 0) --secondsLeft;
  if (secondsLeft > 0) countdown.start(secondMs, [this] { tick(); });
  refresh();
}

// Goes back to the e-mail step without a request. The code and the messages are cleared, and the
// e-mail text stays for editing.
void LoginScreen::changeEmail() {
  // The countdown keeps running; the next code sent restarts it.
  inCodeStep = false;
  codeEntry.set_text("");
  errorText.reset();
  infoText.reset();
  refresh();
  emailEntry.grab_focus();
}

}  // namespace quorvel
