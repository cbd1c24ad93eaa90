/*
 * Builds and runs the new ticket form. The constructor lays out the topic chips, the capped text
 * field with its hint, the picture slot and the diagnostics switch. refreshSend then keeps the
 * hint and the send button in step with the text and the busy flag. Picking a picture and sending
 * each run as tasks in `tasks`. sendNow hands the request to the page stack's writes, then either
 * replaces this page with the ticket's chat or clears busy and shows the error.
 */
#include "features/support/new_ticket_screen.h"

#include <glibmm/main.h>

#include "features/shared/pick_support_image.h"
#include "kit/icons/support_icons.h"
#include "kit/theme/styles.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "runtime/errors.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "shell/router.h"
#include "state/app_state.h"
#include "vpn/xray_link.h"

namespace quorvel {

namespace {
constexpr int kLineHeight = 21;
constexpr int kFieldPadding = 24;
constexpr const char* kHint = "Опишите, что случилось: какой сервер, что видите на экране, с какого времени…";
// The last topic; choosing it sends an empty subject, the same as choosing none.
constexpr const char* kOther = "Другое";
}  // namespace

// Built once on first call; each chip's index and the stored `topic` index into this list, so its
// order is the chips' order.
const std::vector<std::string>& NewTicketScreen::topics() {
  static const std::vector<std::string> list{"Не подключается", "Медленно работает", "Не открываются сайты",
                                             "Оплата и подписка", kOther};
  return list;
}

NewTicketScreen::NewTicketScreen(PageContext& context)
    : ctx(context), header("Новое обращение", [this] { ctx.pages.pop(); }), sendButton("Отправить") {
  set_name("new-ticket-screen");
  column.pack_start(header, false, false);

  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll.set_vexpand(true);
  scroll.get_style_context()->add_class(styles::transparent);
  form.set_margin_start(20);
  form.set_margin_end(20);
  form.set_margin_top(12);
  form.set_margin_bottom(28);
  scroll.add(form);
  if (auto* viewport = scroll.get_child()) viewport->get_style_context()->add_class(styles::transparent);
  column.pack_start(scroll, true, true);

  // Topic: at most one chip; choosing the chosen one again clears it.
  auto* topicCaption = Gtk::manage(new Kicker("Тема"));
  topicCaption->set_halign(Gtk::ALIGN_START);
  form.pack_start(*topicCaption, false, false);
  chips.set_name("topic-chips");
  chips.get_style_context()->add_class(styles::choiceChips);
  chips.set_selection_mode(Gtk::SELECTION_NONE);
  chips.set_homogeneous(false);
  chips.set_column_spacing(8);
  chips.set_row_spacing(8);
  chips.set_max_children_per_line(8);
  for (size_t i = 0; i < topics().size(); ++i) {
    auto chip = std::make_unique<Gtk::ToggleButton>(topics()[i]);
    chip->set_name("topic-chip");
    chip->get_style_context()->add_class(styles::choiceChip);
    // Setting chips from chooseTopic fires toggled again; syncingChips drops those calls, so only
    // a tap on a chip changes the topic.
    chip->signal_toggled().connect([this, i] {
      if (!syncingChips) chooseTopic(int(i));
    });
    chips.add(*chip);
    // The chip takes the focus, not the flow box's unnamed cell around it.
    if (auto* cell = chip->get_parent()) cell->set_can_focus(false);
    chipButtons.push_back(std::move(chip));
  }
  form.pack_start(chips, false, false);

  // The description: 5 to 12 visible lines, at most 5000 characters.
  field.set_name("ticket-text");
  field.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field.set_accepts_tab(false);
  field.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES | Gtk::INPUT_HINT_SPELLCHECK);
  field.set_top_margin(12);
  field.set_bottom_margin(12);
  field.set_left_margin(14);
  field.set_right_margin(14);
  fieldScroller.get_style_context()->add_class(styles::textArea);
  if (auto acc = field.get_accessible()) acc->set_name("Описание проблемы");
  auto buffer = field.get_buffer();
  // Caps the text at kMaxChars before the default handler inserts it, because it is connected with
  // after set to false. With 4990 characters present, a 20-character paste has room 10: the
  // default insertion is stopped and only its first 10 characters go in. With no room left,
  // nothing goes in.
  buffer->signal_insert().connect(
      [this](const Gtk::TextBuffer::iterator& pos, const Glib::ustring& text, int) {
        if (limiting) return;
        auto buf = field.get_buffer();
        int room = kMaxChars - buf->get_char_count();
        if (int(text.size()) <= room) return;
        g_signal_stop_emission_by_name(buf->gobj(), "insert-text");
        if (room <= 0) return;
        limiting = true;
        auto at = pos;
        // The shortened insert re-enters this handler, and limiting lets it through. Writing the
        // new iterator back into pos keeps the caller's iterator valid after the buffer has
        // changed.
        at = buf->insert(at, text.substr(0, room));
        const_cast<Gtk::TextBuffer::iterator&>(pos) = at;
        limiting = false;
      },
      false);
  // Every change re-runs refreshSend, which shows or hides the hint and gives or takes away the
  // send action.
  buffer->signal_changed().connect([this] { refreshSend(); });
  fieldScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  fieldScroller.set_propagate_natural_height(true);
  // The field height is counted in 21 px lines plus 24 px of padding: 5 lines give 129 px, and 12
  // lines give 276 px.
  fieldScroller.set_min_content_height(kLineHeight * kMinLines + kFieldPadding);
  fieldScroller.set_max_content_height(kLineHeight * kMaxLines + kFieldPadding);
  fieldScroller.add(field);
  hint.set_text(kHint);
  hint.set_name("ticket-hint");
  hint.set_xalign(0);
  hint.set_valign(Gtk::ALIGN_START);
  hint.set_line_wrap(true);
  hint.set_margin_top(12);
  hint.set_margin_start(16);
  hint.set_margin_end(16);
  styleLabel(hint, QvTheme::body(14.5, 400, palette::dimText));
  fieldOverlay.add(fieldScroller);
  fieldOverlay.add_overlay(hint);
  // Clicks pass through the hint to the text view under it.
  fieldOverlay.set_overlay_pass_through(hint, true);
  fieldOverlay.set_margin_top(6);
  form.pack_start(fieldOverlay, false, false);

  // The screenshot: a button until one is attached, then its thumbnail.
  auto* attachRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  attachRow->pack_start(*Gtk::manage(new IconView(support_icons::picture(), 20, palette::accent)), false, false);
  auto* attachLabel = Gtk::manage(new Gtk::Label("Прикрепить скриншот"));
  styleLabel(*attachLabel, QvTheme::body(14, 600, palette::text));
  attachRow->pack_start(*attachLabel, false, false);
  attachButton.add(*attachRow);
  attachButton.set_name("attach-button");
  attachButton.set_halign(Gtk::ALIGN_START);
  attachButton.get_style_context()->add_class(styles::outlineButton);
  // Picking a picture runs as a task, so the click handler returns at once.
  attachButton.signal_clicked().connect([this] { tasks.run(attach(), "support picture choice"); });
  pictureSlot.pack_start(attachButton, false, false);
  form.pack_start(pictureSlot, false, false);

  // The diagnostic record.
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 3));
  diagnosticsTitle.set_text("Приложить сведения о приложении");
  diagnosticsTitle.set_xalign(0);
  diagnosticsTitle.set_line_wrap(true);
  styleLabel(diagnosticsTitle, QvTheme::body(14.5, 600));
  diagnosticsText.set_text("Версия, система, сервер и режим. Без истории сайтов.");
  diagnosticsText.set_xalign(0);
  diagnosticsText.set_line_wrap(true);
  styleLabel(diagnosticsText, QvTheme::body(12.5, 400, palette::mutedText));
  texts->pack_start(diagnosticsTitle, false, false);
  texts->pack_start(diagnosticsText, false, false);
  diagnosticsRow.pack_start(*texts, true, true);
  diagnostics.set_name("diagnostics-switch");
  diagnostics.set_active(true);
  diagnostics.set_valign(Gtk::ALIGN_CENTER);
  if (auto acc = diagnostics.get_accessible()) acc->set_name("Приложить сведения о приложении");
  diagnosticsRow.pack_end(diagnostics, false, false);
  diagnosticsRow.set_margin_top(4);
  form.pack_start(diagnosticsRow, false, false);

  sendButton.set_name("send-button");
  sendButton.set_margin_top(8);
  form.pack_start(sendButton, false, false);

  setChild(column);
  show_all();
  // The first pass runs with an empty buffer: the hint shows and send has no tap action.
  refreshSend();
}

NewTicketScreen::~NewTicketScreen() = default;

void NewTicketScreen::on_map() {
  AuroraBackground::on_map();
  // The focus is grabbed only on the first map; later maps leave it alone.
  if (!focused) {
    focused = true;
    field.grab_focus();
  }
}

void NewTicketScreen::chooseTopic(int index) {
  // Tapping the chosen chip again clears the topic. With topic 2 chosen, tapping chip 3 sets topic
  // 3, and the loop turns chip 2 off.
  topic = topic == index ? std::nullopt : std::optional<int>(index);
  syncingChips = true;
  for (size_t i = 0; i < chipButtons.size(); ++i) chipButtons[i]->set_active(topic && *topic == int(i));
  syncingChips = false;
}

std::string NewTicketScreen::trimmedText() const {
  return std::string(trimSpace(std::string(field.get_buffer()->get_text())));
}

void NewTicketScreen::refreshSend() {
  // The hint follows the raw buffer, while send follows the trimmed text. A field holding only
  // spaces hides the hint but still leaves send without an action.
  hint.set_visible(field.get_buffer()->size() == 0);
  bool ready = !trimmedText().empty();
  sendButton.setBusy(busy);
  if (ready) sendButton.setOnTap([this] { tasks.run(sendNow(), "new support ticket"); });
  else sendButton.setOnTap({});
  // Attaching is blocked while a send is running.
  attachButton.set_sensitive(!busy);
}

void NewTicketScreen::setPicture(std::optional<Bytes> bytes) {
  picture = std::move(bytes);
  // The old thumbnail is taken out of the slot before it is destroyed. Then either new bytes get a
  // fresh thumbnail or the attach button comes back.
  if (preview) pictureSlot.remove(*preview);
  preview.reset();
  if (picture) {
    attachButton.hide();
    preview = std::make_unique<support::ImagePreview>(*picture, [this] {
      // Removal is put off by one tick, because setPicture destroys the preview whose close button
      // is running this callback.
      tasks.after(0, [this] { setPicture(std::nullopt); });
    });
    pictureSlot.pack_start(*preview, false, false);
    preview->show();
  } else {
    attachButton.show();
  }
}

Task<void> NewTicketScreen::attach() {
  // An empty result leaves the current picture as it is.
  auto bytes = co_await pickSupportImage(*this, ctx.pages);
  if (bytes) setPicture(std::move(bytes));
}

Task<void> NewTicketScreen::sendNow() {
  std::string text = trimmedText();
  // Guards against a second tap while a send is running, and against text that has become blank.
  if (text.empty() || busy) co_return;
  busy = true;
  refreshSend();
  // No topic and the last topic both give an empty subject.
  std::string subject = topic && topics()[*topic] != kOther ? topics()[*topic] : "";
  std::optional<std::string> record;
  // The record is taken only with the switch on; otherwise nullopt is sent.
  if (diagnostics.get_active()) record = ctx.state.supportDiagnostics();
  // The ticket is the application's from here: it is created even when the
  // person leaves the form at once.
  Pending<SupportTicket> sent =
      ctx.pages.writes().start(ctx.state.api.createSupportTicket(subject, text, picture, record), "new support ticket");
  std::exception_ptr failure;
  try {
    SupportTicket ticket = co_await sent;
    // The chat takes the form's place; busy stays, as the form is gone.
    ctx.router.replaceWithTicket(ticket.id, ticket.subject);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only a failure reaches this point: busy clears, send and attach work again, and the error is
  // shown as a page message.
  busy = false;
  refreshSend();
  ctx.pages.showMessage(userText(failure));
}

}  // namespace quorvel
