/*
 * The employees page: a header with back and refresh, an explanation, an add button, an error
 * line, and a body that shows a spinner, an empty label or a scrolling list of ward cards. load
 * fetches the wards, the seat figures and each ward's devices, and stores them only once all have
 * arrived. rebuild then redraws the page from the fields (wards, info, devices, error, busyWard,
 * busyDevice). Each action follows the same order: confirm, mark an id busy, send the change
 * through the page stack's writes, reload, rebuild.
 */
#include "features/corp/corp_screen.h"

#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include "api/client.h"
#include "features/corp/add_employee_dialog.h"
#include "features/corp/corp_format.h"
#include "kit/icons/support_icons.h"
#include "kit/theme/styles.h"
#include "kit/widgets/accessible_name.h"
#include "kit/overlay/menu_popover.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/spinner.h"
#include "kit/icons/glyphs.h"
#include "kit/widgets/icons.h"
#include "runtime/async.h"
#include "runtime/errors.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "state/app_state.h"

namespace quorvel {

namespace {

// Shown when there are no seat figures, or fewer than one seat.
constexpr const char* kNoSeatsLine =
    "Устройства, вошедшие в рабочую учётку. Отцепите лишнее — и освободится место в лимите.";

// Makes a flat icon-only button that uses `label` as both tooltip and accessible name. It returns
// the same button.
Gtk::Button& iconButton(Gtk::Button& b, Icon icon, const std::string& label, double size = 20,
                        Color color = palette::mutedText) {
  b.set_relief(Gtk::RELIEF_NONE);
  b.get_style_context()->add_class(styles::iconButton);
  b.add(*Gtk::manage(new IconView(std::move(icon), size, color)));
  b.set_tooltip_text(label);
  setAccessibleName(b, label);
  return b;
}

// The body of the page while nothing else fills it.
std::unique_ptr<Gtk::Widget> centred(std::unique_ptr<Gtk::Widget> w) {
  w->set_halign(Gtk::ALIGN_CENTER);
  w->set_valign(Gtk::ALIGN_START);
  w->set_margin_top(40);
  return w;
}

}  // namespace

CorpScreen::CorpScreen(PageContext& context) : ctx(context), addButton("Добавить сотрудника") {
  set_name("corp-screen");
  column.set_margin_start(20);
  column.set_margin_end(20);
  column.set_margin_top(8);

  iconButton(backButton, glyphs::back(), "Назад", 22, palette::text);
  backButton.set_name("back-button");
  backButton.signal_clicked().connect([this] { ctx.pages.pop(); });
  headerRow.pack_start(backButton, false, false);
  heading.set_text("Сотрудники");
  heading.set_xalign(0);
  styleLabel(heading, QvTheme::heading(21));
  headerRow.pack_start(heading, true, true);
  iconButton(refreshButton, support_icons::refresh(), "Обновить", 20, palette::text);
  refreshButton.set_name("refresh-button");
  refreshButton.signal_clicked().connect([this] { tasks.run(load(), "employee list"); });
  headerRow.pack_end(refreshButton, false, false);
  column.pack_start(headerRow, false, false);

  explanation.set_name("corp-explanation");
  explanation.set_xalign(0);
  explanation.set_line_wrap(true);
  styleLabel(explanation, QvTheme::body(14, 400, palette::mutedText));
  column.pack_start(explanation, false, false);

  addButton.set_name("add-employee-button");
  // Hidden from show_all; rebuild alone decides whether the add button shows.
  addButton.set_no_show_all(true);
  column.pack_start(addButton, false, false);

  errorLine.set_name("corp-error");
  errorLine.set_xalign(0);
  errorLine.set_line_wrap(true);
  errorLine.set_no_show_all(true);
  styleLabel(errorLine, QvTheme::body(13.5, 500, palette::magenta));
  column.pack_start(errorLine, false, false);

  column.pack_start(body, true, true);
  setChild(column);
  show_all();
  // `wards` is still empty at this point, so this first rebuild shows the spinner.
  rebuild();
  tasks.run(load(), "employee list");
}

CorpScreen::~CorpScreen() = default;

// The wards are fetched first. A failed corpInfo is ignored and leaves `seats` empty. Device lists
// are fetched one ward at a time. Fields change only after every fetch succeeds, so a failed load
// keeps the previous data and only sets `error`. A failure on the very first load keeps the
// spinner, with the error line above it.
Task<void> CorpScreen::load() {
  ApiClient& api = ctx.state.api;
  std::exception_ptr failure;
  try {
    std::vector<CorpWard> list = co_await api.corpWards();
    std::optional<CorpInfo> seats;
    try {
      seats = co_await api.corpInfo();
    } catch (...) {
      // Without the figures the page acts as for an account without seats.
    }
    std::map<long long, std::vector<CorpDevice>> byWard;
    // One ward after another: one failed list fails the whole load.
    for (const auto& w : list) byWard[w.id] = co_await api.corpDevices(w.id);
    wards = std::move(list);
    info = seats;
    devices = std::move(byWard);
    error.reset();
    rebuild();
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  error = userText(failure);
  rebuild();
}

void CorpScreen::rebuild() {
  // Example: 4 employees and 5 seats gives "Занято 4 из 5 мест" and an active add button. At 5 of
  // 5 the button reads "Все места заняты" and its tap handler is cleared.
  const bool owner = info && info->seats >= 1;
  if (owner)
    explanation.set_text("У каждого сотрудника своя учётка и свой ключ. Отключите уволенного — доступ пропадёт сразу, "
                         "остальные не заметят. Занято " +
                         std::to_string(info->employees) + " из " + std::to_string(info->seats) + " мест.");
  else
    explanation.set_text(kNoSeatsLine);

  addButton.set_visible(owner);
  if (owner) {
    bool room = info->employees < info->seats;
    addButton.setLabel(room ? "Добавить сотрудника" : "Все места заняты");
    if (room) addButton.setOnTap([this] { tasks.run(add(), "add employee"); });
    else addButton.setOnTap({});
  }

  errorLine.set_text(error.value_or(""));
  errorLine.set_visible(error.has_value());

  // The old content leaves the body before it is destroyed. `cards` held the previous ward cards
  // and is emptied with it.
  if (bodyContent) body.remove(*bodyContent);
  bodyContent.reset();
  cards.clear();
  // No list yet means a spinner, an empty list means the "nobody" label, and otherwise one card
  // per ward.
  if (!wards) {
    auto spinner = std::make_unique<ProgressSpinner>(28, 2.5, palette::accent);
    spinner->set_name("corp-spinner");
    bodyContent = centred(std::move(spinner));
  } else if (wards->empty()) {
    auto none = std::make_unique<Gtk::Label>("Сотрудников пока нет");
    none->set_name("corp-empty");
    styleLabel(*none, QvTheme::body(14, 400, palette::mutedText));
    bodyContent = centred(std::move(none));
  } else {
    auto scroll = std::make_unique<Gtk::ScrolledWindow>();
    scroll->set_name("corp-wards");
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->get_style_context()->add_class(styles::transparent);
    auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
    list->set_margin_bottom(28);
    for (const auto& w : *wards) {
      auto card = wardCard(w);
      list->pack_start(*card, false, false);
      cards.push_back(std::move(card));
    }
    scroll->add(*list);
    // The viewport that the scroll window adds around the list gets the transparent class too.
    if (auto* viewport = scroll->get_child()) viewport->get_style_context()->add_class(styles::transparent);
    bodyContent = std::move(scroll);
  }
  body.pack_start(*bodyContent, true, true);
  // This content is built after the page's own show_all, so it has to be shown here.
  bodyContent->show_all();
}

// Builds one ward's card. The header row has the title, "used of limit", and for owned wards
// either a menu or, while that ward's action runs, a spinner. Owned wards also get the e-mail
// line. Then comes one row per device, each with a detach button, or a spinner while that device
// is being detached.
std::unique_ptr<Gtk::Widget> CorpScreen::wardCard(const CorpWard& ward) {
  auto card = std::make_unique<GlassCard>(Insets::symmetric(18, 16));
  card->set_name("ward-card");
  auto* rows = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));

  auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  auto* title = Gtk::manage(new Gtk::Label(ward.title));
  title->set_name("ward-title");
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  styleLabel(*title, QvTheme::heading(16));
  top->pack_start(*title, true, true);
  auto* used = Gtk::manage(new Gtk::Label(std::to_string(ward.devicesUsed) + " из " + std::to_string(ward.devicesLimit)));
  used->set_name("ward-devices-used");
  styleLabel(*used, QvTheme::body(14, 700, palette::violet));
  top->pack_start(*used, false, false);
  if (ward.owned) {
    if (busyWard == ward.id) {
      auto* spinner = Gtk::manage(new ProgressSpinner(18, 2, palette::mutedText));
      spinner->set_name("ward-spinner");
      top->pack_start(*spinner, false, false);
    } else {
      auto* menu = Gtk::manage(new Gtk::MenuButton());
      menu->set_name("ward-menu");
      menu->set_relief(Gtk::RELIEF_NONE);
      menu->get_style_context()->add_class(styles::iconButton);
      menu->add(*Gtk::manage(new IconView(support_icons::more(), 20, palette::mutedText)));
      setAccessibleName(*menu, "Действия с сотрудником");
      MenuPopover entries(*menu, "Действия");
      // The entry reads "Включить" for a disabled ward and "Отключить" otherwise. Each handler
      // copies `ward`, so it keeps the data after rebuild replaces this card.
      entries.add(ward.isDisabled() ? "Включить" : "Отключить",
                  [this, ward] { tasks.run(toggle(ward), "employee switch"); }, palette::text, "ward-menu-entry");
      entries.add("Удалить", [this, ward] { tasks.run(remove(ward), "employee removal"); }, palette::magenta,
                  "ward-menu-entry");
      top->pack_start(*menu, false, false);
    }
  }
  rows->pack_start(*top, false, false);

  if (ward.owned) {
    auto* email = Gtk::manage(new Gtk::Label(ward.email + (ward.isDisabled() ? " · отключён" : "")));
    email->set_name("ward-email");
    email->set_xalign(0);
    email->set_ellipsize(Pango::ELLIPSIZE_END);
    styleLabel(*email, QvTheme::body(13, 400, ward.isDisabled() ? palette::magenta : palette::dimText));
    rows->pack_start(*email, false, false);
  }

  auto found = devices.find(ward.id);
  // The fallback when this ward has no device list, which shows "Пока никто не входил".
  const std::vector<CorpDevice> none;
  const auto& list = found == devices.end() ? none : found->second;
  if (list.empty()) {
    auto* nobody = Gtk::manage(new Gtk::Label("Пока никто не входил"));
    nobody->set_name("ward-no-devices");
    nobody->set_xalign(0);
    styleLabel(*nobody, text_roles::secondary());
    rows->pack_start(*nobody, false, false);
  }
  for (const auto& d : list) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
    row->set_name("device-row");
    row->pack_start(*Gtk::manage(new IconView(support_icons::devices(), 20, palette::mutedText)), false, false);
    auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* dn = Gtk::manage(new Gtk::Label(d.name));
    dn->set_name("device-name");
    dn->set_xalign(0);
    dn->set_ellipsize(Pango::ELLIPSIZE_END);
    styleLabel(*dn, QvTheme::body(14, 600));
    auto* seen = Gtk::manage(new Gtk::Label("был(а) " + ago(d.lastSeen)));
    seen->set_name("device-seen");
    seen->set_xalign(0);
    styleLabel(*seen, QvTheme::body(12.5, 400, palette::mutedText));
    texts->pack_start(*dn, false, false);
    texts->pack_start(*seen, false, false);
    row->pack_start(*texts, true, true);
    if (busyDevice == d.id) {
      auto* spinner = Gtk::manage(new ProgressSpinner(18, 2, palette::mutedText));
      spinner->set_name("device-spinner");
      row->pack_end(*spinner, false, false);
    } else {
      auto* detach = Gtk::manage(new Gtk::Button());
      iconButton(*detach, support_icons::detach(), "Отцепить");
      detach->set_name("detach-button");
      setAccessibleName(*detach, "Отцепить " + d.name);
      detach->signal_clicked().connect([this, ward, d] { tasks.run(drop(ward, d), "device detach"); });
      row->pack_end(*detach, false, false);
    }
    rows->pack_start(*row, false, false);
  }
  card->setChild(*rows);
  return card;
}

Task<void> CorpScreen::add() {
  auto dialog =
      std::make_unique<AddEmployeeDialog>(ctx.state.api, ctx.pages.writes(), info ? info->employeeDevices : 3);
  auto answer = dialog->answer();
  ctx.pages.present(std::move(dialog));
  bool added = co_await answer;
  // Only a real addition reloads the page and refreshes the application state's employee list.
  if (!added) co_return;
  co_await load();
  spawn(ctx.state.loadCorpWards(), "employee list refresh");
}

Task<void> CorpScreen::toggle(CorpWard ward) {
  // Only disabling asks first; enabling goes straight ahead. The second argument is the ward's
  // current disabled flag, so the call flips its state.
  if (!ward.isDisabled()) {
    bool yes = co_await ctx.pages.confirm(
        "Отключить сотрудника?",
        "«" + ward.title +
            "» сразу потеряет доступ: новые подключения не пройдут, вход в приложение сбросится, устройства удалятся. "
            "Включить обратно можно в любой момент.",
        "Отключить");
    if (!yes) co_return;
  }
  co_await wardAction(ward, ctx.state.api.setEmployeeActive(ward.id, ward.isDisabled()), "employee switch");
}

Task<void> CorpScreen::remove(CorpWard ward) {
  bool yes = co_await ctx.pages.confirm("Удалить сотрудника?",
                                        "Учётка «" + ward.title +
                                            "» будет удалена вместе с доступом, место освободится. Вернуть её можно, "
                                            "только заведя заново.",
                                        "Удалить");
  if (!yes) co_return;
  co_await wardAction(ward, ctx.state.api.removeEmployee(ward.id), "employee removal");
}

// The spinner replaces this ward's menu while the write runs. load handles its own failures, so a
// failure caught here comes from the write. Either way busyWard is cleared and the page is
// rebuilt.
Task<void> CorpScreen::wardAction(CorpWard ward, Task<void> write, std::string what) {
  busyWard = ward.id;
  rebuild();
  // The change is the application's: it is made even when the page goes.
  Pending<void> done = ctx.pages.writes().start(std::move(write), std::move(what));
  std::exception_ptr failure;
  try {
    co_await done;
    co_await load();
    spawn(ctx.state.loadCorpWards(), "employee list refresh");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) error = userText(failure);
  busyWard.reset();
  rebuild();
}

// Works like wardAction, with busyDevice in place of busyWard. It reloads only this page and does
// not refresh the application state's employee list.
Task<void> CorpScreen::drop(CorpWard ward, CorpDevice device) {
  bool yes = co_await ctx.pages.confirm(
      "Отцепить устройство?",
      "«" + device.name + "» перестанет занимать место в лимите. Человек сможет войти снова, если место будет свободно.",
      "Отцепить");
  if (!yes) co_return;
  busyDevice = device.id;
  rebuild();
  Pending<void> dropped = ctx.pages.writes().start(ctx.state.api.dropCorpDevice(ward.id, device.id), "device detach");
  std::exception_ptr failure;
  try {
    co_await dropped;
    co_await load();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) error = userText(failure);
  busyDevice.reset();
  rebuild();
}

}  // namespace quorvel
