/*
 * Builds the home page's cards as GTK widgets: the whitelist switch, the update card, the
 * announcement card, the server card and the subscription card. Each constructor packs its
 * children once and shows them. After that, a `set` or `refresh` method only rewrites texts,
 * colours, style classes and visibility from the values it is given, so the page can call it on
 * every state change. The update card is the only one with work of its own: `runUpdate` sets
 * `progress`, hands the download and install to the shared `Writes` runner, and `refresh` redraws
 * the button, bar and label from `progress` and `ownNote`. Callbacks passed to the constructors
 * are stored and called from button or switch signals.
 */
#include "features/home/home_cards.h"

#include <glib.h>

#include <cmath>

#include "features/home/home_format.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/icons.h"
#include "kit/theme/styles.h"
#include "kit/widgets/label_style.h"
#include "shell/host_services.h"
#include "runtime/async.h"
#include "kit/icons/screen_icons.h"
#include "kit/icons/glyphs.h"
#include "state/app_state.h"
#include "update/self_update.h"

namespace quorvel {

namespace {

// Left-aligns the label and applies the text style. When wrapping is on, lines break at word
// boundaries first and inside words only when one word is too long, so a long unbroken string
// cannot widen the card.
Gtk::Label& prepare(Gtk::Label& label, const TextStyle& style, bool wrap = true) {
  label.set_xalign(0);
  label.set_line_wrap(wrap);
  if (wrap) label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  styleLabel(label, style);
  return label;
}

// A flat button aligned to the top, so it stays in the card's top corner when the text beside it
// wraps onto several lines.
void makeCloseButton(Gtk::Button& button, IconView& icon) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_valign(Gtk::ALIGN_START);
  button.add(icon);
  button.get_style_context()->add_class(styles::iconButton);
  button.get_style_context()->add_class(styles::tight);
}

}  // namespace

// Appends "/#pay" to whatever `service.site()` returns; the result is read on each call, so it
// follows the site in use at that moment.
std::string payPageUrl(const ServiceSite& service) { return service.site() + "/#pay"; }

// --------------------------------------------------------- WhitelistToggle

WhitelistToggle::WhitelistToggle(std::function<void(bool)> onFlip)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12),
      flip(std::move(onFlip)),
      chip(screen_icons::shieldMoon(), palette::mutedText, 34) {
  set_name("whitelist-toggle");
  // The `styles::on` class, which `set` adds and removes, is what lets the card's fill and outline
  // follow the switch.
  get_style_context()->add_class(styles::whitelistCard);
  chip.set_valign(Gtk::ALIGN_CENTER);
  pack_start(chip, false, false);
  title.set_text("Обход белых списков");
  // The switch has no label of its own, so it gets the title text as its accessible name.
  sw.get_accessible()->set_name("Обход белых списков");
  prepare(title, QvTheme::body(14.5, 700));
  subtitle.set_name("whitelist-subtitle");
  prepare(subtitle, QvTheme::body(12.5, 400, palette::mutedText));
  texts.set_valign(Gtk::ALIGN_CENTER);
  texts.pack_start(title, false, false);
  texts.pack_start(subtitle, false, false);
  pack_start(texts, true, true);
  sw.set_valign(Gtk::ALIGN_CENTER);
  // The `active` property notifies on user clicks and on programmatic `set_active` alike.
  sw.property_active().signal_changed().connect([this] {
    // `set` raises `syncing` while it moves the switch, so pushing state into the card does not
    // come back as a user flip through `flip`.
    if (syncing) return;
    // A selection tick of haptic feedback has no desktop counterpart.
    if (flip) flip(sw.get_active());
  });
  pack_start(sw, false, false);
  set(false, false);
}

// Also called from the constructor with `(false, false)`, which sets the first subtitle, colour
// and class.
void WhitelistToggle::set(bool on, bool warnNoServers) {
  syncing = true;
  // The switch is moved only when it differs, so an unchanged state raises no notification at all.
  if (sw.get_active() != on) sw.set_active(on);
  syncing = false;
  if (on) get_style_context()->add_class(styles::on);
  else get_style_context()->remove_class(styles::on);
  chip.setColor(on ? palette::violet : palette::mutedText);
  Color tint = palette::mutedText;
  // Three subtitle cases. On with `warnNoServers` shows the warning text in the warning colour. On
  // otherwise says the server is picked automatically. Off shows the muted hint about when to
  // enable it.
  if (on && warnNoServers) {
    subtitle.set_text("Серверы для белых списков скоро появятся");
    tint = palette::warning;
  } else if (on) {
    subtitle.set_text("Сервер подбирается автоматически");
  } else {
    subtitle.set_text("Включайте, если сайты открываются только «из списка»");
  }
  // The style is applied again on every call because the tint changes with the case chosen above.
  styleLabel(subtitle, QvTheme::body(12.5, 400, tint));
}


// --------------------------------------------------------------- UpdateCard

UpdateCard::UpdateCard(AppState& appState, HostServices& hostServices, Writes& w, AppUpdate offered)
    : GlassCard(Insets::all(20), palette::success.withOpacity(0.45)),
      state(appState),
      host(hostServices),
      writes(w),
      update(std::move(offered)),
      icon(screen_icons::update(), 22, palette::success),
      updateBtn("Обновить", QvTheme::body(14, 700, palette::success), palette::success.withOpacity(0.14), 10),
      bar(palette::success, palette::success.withOpacity(0.15)),
      closeIcon(icons::close(), 18, palette::mutedText) {
  set_name("update-card");
  icon.set_valign(Gtk::ALIGN_START);
  row.pack_start(icon, false, false);
  title.set_name("update-title");
  note.set_name("update-note");
  progressLabel.set_name("update-progress");
  updateBtn.set_name("update-button");
  bar.set_name("update-bar");
  title.set_text("Доступно обновление " + update.version);
  prepare(title, QvTheme::body(14.5, 800));
  prepare(note, text_roles::secondary());
  column.pack_start(title, false, false);
  column.pack_start(note, false, false);
  updateBtn.set_halign(Gtk::ALIGN_START);
  updateBtn.set_margin_top(8);
  // Clicks are ignored while `progress` holds a value. Otherwise `runUpdate` starts under the
  // card's own `tasks`.
  updateBtn.signal_clicked().connect([this] {
    if (!downloading()) tasks.run(runUpdate(), "update");
  });
  column.pack_start(updateBtn, false, false);
  bar.set_margin_top(10);
  column.pack_start(bar, false, false);
  prepare(progressLabel, QvTheme::body(12.5, 400, palette::mutedText));
  column.pack_start(progressLabel, false, false);
  row.pack_start(column, true, true);
  makeCloseButton(closeBtn, closeIcon);
  closeBtn.get_accessible()->set_name("Скрыть обновление");
  // Closing only tells the state; the card itself does not hide or remove itself here.
  closeBtn.signal_clicked().connect([this] { state.dismissUpdate(); });
  row.pack_start(closeBtn, false, false);
  setChild(row);
  // `show_all` runs first, and only then are the three progress widgets marked `no_show_all`. That
  // way, later `show_all` calls from parents cannot undo the visibility `refresh` chooses.
  show_all();
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&updateBtn, &bar, &progressLabel}) w->set_no_show_all(true);
  refresh();
}

// `ownNote`, set after a refused password, takes priority over the platform text. Otherwise the
// note says whether the update installs itself or opens a download page.
void UpdateCard::refresh() {
  if (ownNote) note.set_text(*ownNote);
  else if (SelfUpdate::supported())
    note.set_text("Скачается и установится само, приложение перезапустится. Система спросит пароль компьютера");
  else note.set_text("Откроется страница загрузки новой версии");

  // While idle (`progress` empty), only the button shows. While downloading, the bar and its label
  // replace it.
  updateBtn.set_visible(!progress);
  bar.set_visible(progress.has_value());
  progressLabel.set_visible(progress.has_value());
  if (progress) {
    // Nothing received yet: the bar runs without a position.
    bar.setFraction(*progress > 0 ? std::optional<double>(*progress) : std::nullopt);
    if (*progress > 0) {
      progressLabel.set_text("Скачивание… " + std::to_string(int(std::lround(*progress * 100))) + "%");
    } else {
      progressLabel.set_text("Скачивание…");
    }
  } else {
    // The bar is reset to empty when idle, so the next download does not start from the old
    // fraction.
    bar.setFraction(0.0);
  }
}

namespace {

// The download and the install run as the application's own work: the card
// may go (a sign-out, say) and the package still installs. A failure other
// than a refused password hands the package to the browser.
Task<void> installOrOpen(HostServices& host, AppState& state, std::string url, SelfUpdate::Progress onProgress,
                         std::optional<long long> size) {
  // The installer gets a callback that stops the VPN through the state. The lambda captures a
  // pointer copy of the state reference.
  AppState* st = &state;
  SelfUpdate::StopVpn stopVpn = [st]() { return st->stopVpn(); };
  try {
    co_await SelfUpdate::downloadAndInstall(url, std::move(onProgress), std::move(stopVpn), size);
  } catch (const UpdateCancelled&) {
    throw;
  } catch (...) {
    // Any other failure is swallowed after opening the package address in the browser, so the task
    // ends normally.
    host.openUrl(url);
  }
}

// Shown when the install was cancelled at the password prompt.
constexpr const char* kPasswordNote = "Нужен пароль компьютера — нажмите «Обновить» ещё раз";

}  // namespace

Task<void> UpdateCard::runUpdate() {
  const std::string url = update.url;
  // Without self-update there is no progress state: the download page opens and the card stays
  // idle.
  if (!SelfUpdate::supported()) {
    host.openUrl(url);
    co_return;
  }
  // Progress 0 before any data arrives shows the indeterminate bar. Clearing `ownNote` brings back
  // the default note after an earlier refusal.
  progress = 0.0;
  ownNote.reset();
  refresh();
  // Progress callbacks are wrapped by the card's `tasks.guard`. A missing fraction shows as 0,
  // meaning the indeterminate bar.
  SelfUpdate::Progress onProgress = tasks.guard([this](std::optional<double> fraction) {
    progress = fraction.value_or(0.0);
    refresh();
  });
  // The install runs on the shared writes runner with the label "update". The third argument maps
  // a failure to the password note text.
  Pending<void> installed = writes.start(installOrOpen(host, state, url, std::move(onProgress), update.size),
                                         "update", [](const std::exception&) { return std::string(kPasswordNote); });
  try {
    co_await installed;
  } catch (const UpdateCancelled&) {
    // Only `UpdateCancelled` is caught here. It leaves the password note in place of the default
    // note.
    ownNote = kPasswordNote;
  }
  // Back to idle: the button returns beside whatever note applies.
  progress.reset();
  refresh();
}

// --------------------------------------------------------- AnnouncementCard

AnnouncementCard::AnnouncementCard(std::function<void()> onClose)
    : GlassCard(Insets::all(20), palette::accent.withOpacity(0.45)),
      icon(screen_icons::megaphone(), 22, palette::accent),
      closeIcon(icons::close(), 18, palette::mutedText) {
  set_name("announcement-card");
  title.set_name("announcement-title");
  body.set_name("announcement-body");
  icon.set_valign(Gtk::ALIGN_START);
  row.pack_start(icon, false, false);
  prepare(title, QvTheme::body(14.5, 800));
  prepare(body, text_roles::secondary());
  column.pack_start(title, false, false);
  column.pack_start(body, false, false);
  row.pack_start(column, true, true);
  makeCloseButton(closeBtn, closeIcon);
  closeBtn.get_accessible()->set_name("Скрыть объявление");
  // `onClose` is moved into the lambda. An empty function is skipped on click.
  closeBtn.signal_clicked().connect([fn = std::move(onClose)] {
    if (fn) fn();
  });
  row.pack_start(closeBtn, false, false);
  setChild(row);
  show_all();
}

// Only the two texts change; called again on each page rebuild with the current announcement.
void AnnouncementCard::set(const Announcement& a) {
  title.set_text(a.title);
  body.set_text(a.body);
}

// --------------------------------------------------------------- ServerCard

ServerCard::ServerCard(std::function<void()> onTap)
    : GlassCard(Insets::all(0)),
      globeIcon(screen_icons::globe(), 22, palette::accent),
      chevronIcon(glyphs::chevron(), 20, palette::mutedText) {
  set_name("server-card");
  button.set_name("server-button");
  caption.set_name("server-caption");
  name.set_name("server-name");
  variant.set_name("server-variant");
  flag.set_name("server-flag");
  // A flat button covering the whole card makes the card a single tap target.
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class(styles::cardButton);
  button.signal_clicked().connect([fn = std::move(onTap)] {
    if (fn) fn();
  });
  // A 42 × 42 box holds either the flag (its centre widget) or the globe. Both are `no_show_all`,
  // so only `set` decides which one shows.
  flagBox.set_size_request(42, 42);
  flagBox.set_valign(Gtk::ALIGN_CENTER);
  flagBox.get_style_context()->add_class(styles::flagBox);
  flag.set_halign(Gtk::ALIGN_CENTER);
  flag.set_valign(Gtk::ALIGN_CENTER);
  globeIcon.set_halign(Gtk::ALIGN_CENTER);
  flagBox.set_center_widget(flag);
  flagBox.pack_start(globeIcon, true, true);
  flag.set_no_show_all(true);
  globeIcon.set_no_show_all(true);
  row.pack_start(flagBox, false, false);

  // Server texts never wrap. Name and variant ellipsize to a single line instead.
  prepare(caption, QvTheme::body(11.5, 400, palette::mutedText), false);
  prepare(name, text_roles::cardTitle(), false);
  name.set_ellipsize(Pango::ELLIPSIZE_END);
  name.set_single_line_mode(true);
  prepare(variant, QvTheme::body(12, 400, palette::dimText), false);
  variant.set_ellipsize(Pango::ELLIPSIZE_END);
  variant.set_single_line_mode(true);
  // The variant is hidden until a server is known.
  variant.set_no_show_all(true);
  texts.set_valign(Gtk::ALIGN_CENTER);
  texts.pack_start(caption, false, false);
  texts.pack_start(name, false, false);
  texts.pack_start(variant, false, false);
  row.pack_start(texts, true, true);
  row.pack_start(badge, false, false);
  chevronIcon.set_valign(Gtk::ALIGN_CENTER);
  row.pack_start(chevronIcon, false, false);
  button.add(row);
  setChild(button);
  show_all();
}

void ServerCard::set(const std::optional<VpnServer>& server, const std::string& captionText, std::optional<int> ping,
                     bool measuring) {
  caption.set_text(captionText);
  // With a server, the flag, display name and variant line show. Without one, the globe and a
  // "choosing a server" text replace them and the variant hides.
  if (server) {
    flag.setFlag(server->flag());
    flag.show();
    globeIcon.hide();
    name.set_text(server->displayName());
    variant.set_text(server->variantLabel());
    variant.show();
  } else {
    flag.hide();
    globeIcon.show();
    name.set_text("Подбираем сервер…");
    variant.hide();
  }
  // A ping is shown only together with a server; `measuring` is passed through either way.
  badge.set(server ? ping : std::nullopt, measuring);
  // Read as one control: the caption, then which server.
  button.get_accessible()->set_name(captionText + ": " + name.get_text());
}

// --------------------------------------------------------- SubscriptionCard

SubscriptionCard::SubscriptionCard(HostServices& hostServices, const ServiceSite& service)
    : host(hostServices), stateIcon(screen_icons::verified(), 22, palette::success), pay("") {
  set_name("subscription-card");
  heading.set_name("subscription-heading");
  email.set_name("subscription-email");
  devices.set_name("subscription-devices");
  timeLeft.textLabel().set_name("subscription-left");
  pay.set_name("pay-button");
  iconBox.set_size_request(40, 40);
  iconBox.get_style_context()->add_class(styles::tintBox);
  iconBox.set_valign(Gtk::ALIGN_CENTER);
  iconBox.set_center_widget(stateIcon);
  row.pack_start(iconBox, false, false);
  prepare(heading, QvTheme::body(16, 700), true);
  prepare(email, QvTheme::body(12.5, 400, palette::mutedText), true);
  prepare(devices, QvTheme::body(12.5, 400, palette::mutedText), true);
  // These are `no_show_all` so that `set` alone controls their visibility.
  email.set_no_show_all(true);
  devices.set_no_show_all(true);
  texts.set_valign(Gtk::ALIGN_CENTER);
  texts.pack_start(heading, false, false);
  texts.pack_start(email, false, false);
  texts.pack_start(devices, false, false);
  row.pack_start(texts, true, true);
  timeLeft.set_no_show_all(true);
  row.pack_start(timeLeft, false, false);
  column.pack_start(row, false, false);
  pay.set_margin_top(18);
  // `service` is captured by reference and read on each tap, so the payment address follows the
  // site in use at that moment.
  pay.setOnTap([this, &service] { host.openUrl(payPageUrl(service)); });
  column.pack_start(pay, false, false);
  setChild(column);
  show_all();
}

void SubscriptionCard::set(const Account& account, std::chrono::system_clock::time_point now) {
  // Whether the account is active at `now` decides the colour, icon, heading and pay label.
  bool active = account.isActive(now);
  Color c = active ? palette::success : palette::danger;
  auto box = iconBox.get_style_context();
  // One class is added and the other removed, so exactly one of success or danger is on the box,
  // whatever the previous call set.
  box->add_class(active ? styles::success : styles::danger);
  box->remove_class(active ? styles::danger : styles::success);
  stateIcon.setIcon(active ? screen_icons::verified() : glyphs::error());
  stateIcon.setColor(c);
  heading.set_text(active ? "Подписка активна" : "Подписка не активна");
  email.set_visible(account.email.has_value());
  if (account.email) email.set_text(*account.email);
  // The devices line hides when the limit is 0 or less; its text is still rewritten.
  devices.set_visible(account.devicesLimit > 0);
  devices.set_text("Устройств: " + std::to_string(account.devicesUsed) + " из " + std::to_string(account.devicesLimit));
  auto left = account.timeLeft(now);
  // The time pill shows only for an active account with a known remainder. For example, 2 days 5
  // hours left reads "2 дн.".
  timeLeft.set_visible(active && left.has_value());
  if (active && left) timeLeft.setText(formatLeft(*left));
  pay.setLabel(active ? "Продлить подписку" : "Оплатить подписку");
}

}  // namespace quorvel
