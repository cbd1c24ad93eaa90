/*
 * A modal dialog that adds an employee from a work e-mail and an optional name. Confirm runs
 * submit, which sends addEmployee through `writes` and sets `busy` while it waits. While busy,
 * both buttons and dismissal are off. Success answers true and closes; a failure puts its text
 * into the note under the fields. refresh derives the note and sensitivity from `busy` and
 * `error`.
 */
#include "features/corp/add_employee_dialog.h"

#include "api/client.h"
#include "kit/theme/styles.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/label_style.h"
#include "runtime/errors.h"
#include "vpn/xray_link.h"

namespace quorvel {

AddEmployeeDialog::AddEmployeeDialog(ApiClient& client, Writes& w, long long employeeDevices)
    : api(client), writes(w), devicesEach(employeeDevices) {
  set_name("add-employee-dialog");
  card.get_style_context()->add_class(styles::dialogCard);
  card.set_halign(Gtk::ALIGN_CENTER);
  card.set_valign(Gtk::ALIGN_CENTER);
  card.set_size_request(380, -1);

  heading.set_text("Новый сотрудник");
  heading.set_xalign(0);
  styleLabel(heading, QvTheme::heading(18));
  card.pack_start(heading, false, false);

  email.set_name("employee-email");
  email.set_placeholder_text("Рабочая почта");
  email.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email.set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_LOWERCASE);
  // Enter in the e-mail field does not trigger the window's default widget.
  email.set_activates_default(false);
  if (auto acc = email.get_accessible()) acc->set_name("Рабочая почта");
  card.pack_start(email, false, false);

  name.set_name("employee-name");
  name.set_placeholder_text("Имя или отдел (необязательно)");
  if (auto acc = name.get_accessible()) acc->set_name("Имя или отдел (необязательно)");
  card.pack_start(name, false, false);

  note.set_name("employee-note");
  note.set_xalign(0);
  note.set_line_wrap(true);
  note.set_max_width_chars(44);
  card.pack_start(note, false, false);

  cancel.set_label("Отмена");
  cancel.set_name("dialog-cancel");
  cancel.get_style_context()->add_class(styles::secondaryButton);
  // Closing runs onClosing, which answers false.
  cancel.signal_clicked().connect([this] { close(); });
  confirm.set_label("Добавить");
  confirm.set_name("dialog-confirm");
  confirm.get_style_context()->add_class(styles::primaryButton);
  confirm.signal_clicked().connect([this] { tasks.run(submit(), "add employee"); });
  buttons.set_halign(Gtk::ALIGN_END);
  buttons.pack_start(cancel, false, false);
  buttons.pack_start(confirm, false, false);
  card.pack_start(buttons, false, false);

  add(card);
  setPanel(card);
  if (auto acc = get_accessible()) {
    acc->set_name("Новый сотрудник");
    acc->set_role(Atk::ROLE_DIALOG);
  }
  show_all();
  refresh();
  email.grab_focus();
}

AddEmployeeDialog::~AddEmployeeDialog() = default;

// The note does two jobs: the help text, or the last error in magenta. Example: devicesEach = 3
// gives "…до 3 устройств."
void AddEmployeeDialog::refresh() {
  if (error) {
    note.set_text(*error);
    styleLabel(note, QvTheme::body(13, 500, palette::magenta));
  } else {
    note.set_text("Сотрудник войдёт в приложение своей почтой по коду из письма. У него будет свой ключ и до " +
                  std::to_string(devicesEach) + " устройств.");
    styleLabel(note, text_roles::secondary());
  }
  cancel.set_sensitive(!busy);
  confirm.set_sensitive(!busy);
  // Neither Escape nor the scrim takes the dialog away while it adds.
  setDismissible(!busy);
}

// The busy check drops a second click. Only surrounding spaces are trimmed from both fields before
// they are sent.
Task<void> AddEmployeeDialog::submit() {
  if (busy) co_return;
  busy = true;
  error.reset();
  refresh();
  // No check here: the server answers an empty or wrong address itself.
  Pending<void> added = writes.start(api.addEmployee(std::string(trimSpace(std::string(email.get_text()))),
                                                     std::string(trimSpace(std::string(name.get_text())))),
                                     "add employee");
  std::exception_ptr failure;
  try {
    co_await added;
  } catch (...) {
    failure = std::current_exception();
  }
  busy = false;
  if (!failure) {
    // Hands the result to whoever awaits answer(), then closes the dialog.
    result.set(true);
    close();
    co_return;
  }
  // The fields keep what was typed, so only the wrong part needs editing.
  error = userText(failure);
  refresh();
}

}  // namespace quorvel
