/*
 * Builds the per-user action sheet and its device-limit dialog. Most chips pass a Task to run. run
 * refuses while busy and otherwise starts runNow in the sheet's tasks. runNow sets the busy flag,
 * swaps the chips for a spinner and hands the write to the page stack's writes. On success it
 * closes the sheet and shows the chip's message. On failure it shows the error and brings the
 * chips back. editDeviceLimit and confirmDelete first await a dialog, then go through run too.
 */
#include "features/admin/user_sheet.h"

#include <gdk/gdkkeysyms.h>

#include "api/client.h"
#include "features/admin/user_detail_sheet.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/clipboard.h"
#include "kit/widgets/loading_spinner.h"
#include "kit/widgets/text_button.h"
#include "shell/page_stack.h"

namespace quorvel::admin {

namespace {

// One sentence serves both the writes' error handler and runNow's own catch.
std::string failedSentence(const std::exception& e) { return "Не получилось: " + err(e); }

// Asks for the link and puts it on the clipboard (of the application, as
// the sheet may be gone when the answer comes).
Task<void> copySubLink(ApiClient& api, long long id) {
  // If fetching the link throws, nothing is copied and the exception ends the task, which runNow
  // then reports.
  std::string link = co_await api.adminSubLink(id);
  copyText(link);
}

}  // namespace

// -------------------------------------------------------- DeviceLimitDialog

DeviceLimitDialog::DeviceLimitDialog(const AdminUser& u) {
  get_style_context()->add_class("qv-dialog-layer");
  get_accessible()->set_name("Лимит устройств");
  card.set_name("dialog");
  card.get_style_context()->add_class("qv-dialog-card");
  card.set_halign(Gtk::ALIGN_CENTER);
  card.set_valign(Gtk::ALIGN_CENTER);
  card.set_size_request(360, -1);
  card.set_margin_start(20);
  card.set_margin_end(20);

  heading.set_text("Лимит устройств");
  heading.set_xalign(0);
  styleLabel(heading, QvTheme::heading(17));
  // The name and the count come from the AdminUser snapshot given to the dialog.
  body.set_text("Сколько устройств разрешить на аккаунте " + users::accountName(u) + ". Сейчас привязано " +
                std::to_string(u.devicesUsed) + ".");
  body.set_xalign(0);
  body.set_line_wrap(true);
  body.set_max_width_chars(40);
  styleLabel(body, QvTheme::body(14, 400, palette::mutedText));
  fieldLabel.set_text("Число устройств");
  fieldLabel.set_xalign(0);
  styleLabel(fieldLabel, QvTheme::body(12.5, 600, palette::mutedText));
  entry.set_name("admin-device-limit");
  // The field starts at the current limit.
  entry.set_text(std::to_string(u.devicesLimit));
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  entry.get_accessible()->set_name("Число устройств");
  // Enter in the field does the same as Save.
  entry.signal_activate().connect([this] { trySave(); });

  plan.set_label("По тарифу");
  plan.set_name("dialog-plan");
  plan.get_style_context()->add_class("qv-secondary-button");
  plan.signal_clicked().connect([this] {
    // The plan answer carries limit 0, which only a "number" answer reads.
    result.set(LimitAnswer{LimitAnswer::plan, 0});
    close();
  });
  save.set_label("Сохранить");
  save.set_name("dialog-action");
  save.get_style_context()->add_class("qv-primary-button");
  save.signal_clicked().connect([this] { trySave(); });
  buttons.set_halign(Gtk::ALIGN_END);
  buttons.set_margin_top(8);
  buttons.pack_start(plan, false, false);
  buttons.pack_start(save, false, false);

  card.pack_start(heading, false, false);
  card.pack_start(body, false, false);
  card.pack_start(fieldLabel, false, false);
  card.pack_start(entry, false, false);
  card.pack_start(buttons, false, false);
  add(card);
  setPanel(card);
  show_all();
  // The field is where the person starts.
  signal_map().connect([this] { entry.grab_focus(); });
}

void DeviceLimitDialog::trySave() {
  auto n = users::parseDeviceLimit(entry.get_text());
  if (!n) return;  // out of range or not a number: the dialog stays
  result.set(LimitAnswer{LimitAnswer::number, *n});
  close();
}

// ---------------------------------------------------------------- UserSheet

UserSheet::UserSheet(ApiClient& client, PageStack& stack, AdminUser u)
    : Sheet(users::sheetTitle(u)), api(client), pages(stack), subject(std::move(u)) {
  set_name("admin-user-sheet");
  // The header shows the same title that the Sheet base was given.
  title.set_text(users::sheetTitle(subject));
  title.set_xalign(0);
  title.set_selectable(true);
  // Selectable by the pointer, but no stop for Tab: the sheet opens on its
  // first control, not on a caret in its title.
  title.set_can_focus(false);
  title.set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(title, QvTheme::body(17, 700));
  header.set_margin_start(20);
  header.set_margin_end(20);
  header.pack_start(title, false, false);
  for (const auto& line : users::sheetInfo(subject))
    info.pack_start(*label(line, text_roles::secondary()), false, false);
  content.set_margin_start(20);
  content.set_margin_end(20);
  content.set_margin_bottom(20);
  content.pack_start(info, false, false);
  content.pack_start(actionSlot, false, false);
  setHeader(header);
  setBody(content);
  rebuildActions();
  show_all();
}

Gtk::Button* UserSheet::chip(const std::string& text, Color color, std::function<void()> onTap) {
  // The chip's background is its text colour at 13 % opacity.
  auto* b = Gtk::manage(new TextButton(text, QvTheme::body(13, 700, color), color.withOpacity(0.13), 10));
  b->set_name("admin-user-action");
  b->get_accessible()->set_name(text);
  b->signal_clicked().connect(std::move(onTap));
  return b;
}

void UserSheet::rebuildActions() {
  clear(actionSlot);
  // While busy, only a spinner is shown, so no second action can be tapped. run also checks the
  // flag.
  if (isBusy) {
    actionSlot.pack_start(*Gtk::manage(new LoadingSpinner()), false, false);
    actionSlot.show_all();
    return;
  }
  auto* flow = Gtk::manage(new Gtk::FlowBox());
  flow->set_selection_mode(Gtk::SELECTION_NONE);
  flow->set_column_spacing(8);
  flow->set_row_spacing(8);
  flow->set_min_children_per_line(2);
  flow->set_max_children_per_line(8);
  flow->set_homogeneous(false);
  // The id is copied, so the chip lambdas do not read `subject` later.
  const long long id = subject.id;
  auto add = [&](Gtk::Button* b) {
    flow->add(*b);
    // The chip takes the focus, not the flow box's cell around it.
    if (auto* cell = b->get_parent()) cell->set_can_focus(false);
  };

  add(chip("Подробнее", palette::text, [this, id] { showUserDetail(api, pages, id); }));
  add(chip("Ссылка подписки", palette::accent, [this, id] {
    run(copySubLink(api, id), [] { return std::string("Ссылка подписки скопирована"); });
  }));
  for (int days : {7, 30, 90})
    add(chip("+" + std::to_string(days) + " дн.", palette::success, [this, id, days] {
      run(api.adminExtendUser(id, days), [days] { return "Продлено на " + std::to_string(days) + " дн."; });
    }));
  for (int more : {1, 2}) {
    // The target is computed when the chips are built. For example, limit 3 gives chips that set 4
    // and 5. `subject` is not updated; a success closes the sheet.
    long long limit = subject.devicesLimit + more;
    add(chip("+" + std::to_string(more) + " устр.", palette::violet, [this, id, limit] {
      run(api.adminSetDeviceLimit(id, limit), [limit] { return "Лимит устройств: " + std::to_string(limit); });
    }));
  }
  // This chip bypasses run because it first awaits a dialog. run is called only after the answer.
  add(chip("Лимит устройств", palette::violet, [this] { tasks.run(editDeviceLimit(), "device limit"); }));
  add(chip("Сбросить трафик", palette::accent, [this, id] {
    run(api.adminResetTraffic(id), [] { return std::string("Счётчик трафика сброшен"); });
  }));
  bool disabled = subject.isDisabled();
  // The label and the status sent are both chosen from the state when the chips are built.
  add(chip(disabled ? "Разблокировать" : "Заблокировать", palette::warning, [this, id, disabled] {
    run(api.adminSetUserStatus(id, disabled ? "active" : "disabled"),
        [disabled] { return std::string(disabled ? "Пользователь разблокирован" : "Пользователь заблокирован"); });
  }));
  add(chip("Удалить", palette::danger, [this] { tasks.run(confirmDelete(), "delete user"); }));
  actionSlot.pack_start(*flow, false, false);
  actionSlot.show_all();
}

void UserSheet::run(Task<void> write, std::function<std::string()> message) {
  // A second tap while a write runs is dropped.
  if (isBusy) return;
  tasks.run(runNow(std::move(write), std::move(message)), "user action");
}

Task<void> UserSheet::runNow(Task<void> write, std::function<std::string()> message) {
  isBusy = true;
  rebuildActions();
  Pending<void> done = pages.writes().start(std::move(write), "user action", failedSentence);
  try {
    co_await done;
    // The message text and the stack are taken into locals before close, so nothing after close
    // reads members of the sheet.
    std::string text = message();
    PageStack& stack = pages;
    close();
    stack.showMessage(text);
  } catch (const std::exception& e) {
    pages.showMessage(failedSentence(e));
    // Closed by the person meanwhile: the sheet only waits to be freed.
    if (isClosed()) co_return;
    // After a failure the chips come back, so the person can try again.
    isBusy = false;
    rebuildActions();
  }
}

Task<void> UserSheet::editDeviceLimit() {
  auto dialog = std::make_unique<DeviceLimitDialog>(subject);
  // The answer is taken before the dialog is handed over, since the pointer is empty after the
  // move.
  OneShot<LimitAnswer> answer = dialog->answer();
  pages.present(std::move(dialog));
  LimitAnswer a = co_await answer;
  // Closing the dialog without choosing writes nothing, and so does a sheet closed meanwhile.
  if (isClosed() || a.kind == LimitAnswer::dismissed) co_return;
  const long long id = subject.id;
  if (a.kind == LimitAnswer::number) {
    long long n = a.limit;
    run(api.adminSetDeviceLimit(id, n), [n] { return "Лимит устройств: " + std::to_string(n); });
  } else {
    // No number means the limit follows the plan.
    run(api.adminSetDeviceLimit(id, std::nullopt), [] { return std::string("Лимит устройств — по тарифу"); });
  }
}

Task<void> UserSheet::confirmDelete() {
  bool yes = co_await pages.confirm("Удалить пользователя?",
                                    users::accountName(subject) +
                                        " будет удалён навсегда вместе с подпиской и историей платежей.",
                                    "Удалить");
  if (isClosed() || !yes) co_return;
  const long long id = subject.id;
  run(api.adminDeleteUser(id), [] { return std::string("Пользователь удалён"); });
}

}  // namespace quorvel::admin
