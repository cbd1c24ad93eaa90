#pragma once
// The sign-in page: an e-mail step and a code step on one card. The backend
// mails a six-digit one-time code; the accepted code stores the sign-in
// token, and the account refresh that follows makes the root show the home
// page in place of this one.
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <optional>
#include <string>

#include "kit/widgets/animated_size.h"
#include "kit/widgets/text_button.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/logo.h"
#include "kit/widgets/wordmark.h"
#include "kit/data/page_tasks.h"
#include "kit/data/timer.h"
#include "kit/data/writes.h"
#include "runtime/task.h"

namespace quorvel {

class AppState;

class LoginScreen : public AuroraBackground {
 public:
  // `secondMs` is the length of one second of the resend countdown (tests
  // shorten it; the page itself always counts 60 of them).
  // Sign-in requests go through `writes`: they end when the page is replaced.
  LoginScreen(AppState& state, Writes& writes, unsigned secondMs = 1000);
  ~LoginScreen() override;

  // What the page shows, for the root view and the screenshot scenes.
  bool busy() const { return isBusy; }
  const std::optional<std::string>& error() const { return errorText; }
  const std::optional<std::string>& info() const { return infoText; }
  // The resend countdown's clock runs (it stops at zero, not before).
  bool countdownRunning() const { return countdown.active(); }

  Gtk::Entry& emailField() { return emailEntry; }
  Gtk::Entry& codeField() { return codeEntry; }
  GradientButton& submitButton() { return submitBtn; }

 private:
  Task<void> submit();
  Task<void> resend();
  void startCountdown();
  void tick();
  void changeEmail();
  void refresh();
  void startBusy();
  void fail(std::exception_ptr e);

  AppState& state;
  Writes& writes;
  unsigned secondMs;

  bool inCodeStep = false;
  bool isBusy = false;
  std::optional<std::string> errorText;
  std::optional<std::string> infoText;
  int secondsLeft = 0;
  Timer countdown;

  Gtk::ScrolledWindow scroller;
  CappedColumn column{400};
  QvLogo logo{76, true};
  QvWordmark wordmark{36};
  Gtk::Label tagline;
  GlassCard card;
  AnimatedSize cardSize{250};
  Gtk::Box cardColumn{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title;
  Gtk::Label subtitle;
  Gtk::Entry emailEntry;
  Gtk::Entry codeEntry;
  Gtk::Label infoLine;
  Gtk::Box errorRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  IconView errorIcon;
  Gtk::Label errorMessage;
  GradientButton submitBtn;
  TextButton resendBtn;
  TextButton changeBtn;
  Gtk::Label trial;

  PageTasks tasks;
};


}  // namespace quorvel
