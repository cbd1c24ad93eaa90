/*
 * Shows a support thread as chat bubbles with a composer underneath. `view` loads threads and
 * hands each one to show(). show() decides whether the messages changed, refreshes the header and
 * bubbles through showThread and rebuildMessages, and schedules a jump to the end. Only the latest
 * kShownAtOnce messages are built at first; reaching the top adds earlier windows while
 * keepDistanceFromEnd holds the reader's place. Sending goes through the page stack's writes and
 * then reloads the thread. A timer reloads every refreshMs unless a load is still running.
 */
#include "features/shared/support_chat.h"

#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "features/shared/pick_support_image.h"
#include "kit/icons/support_icons.h"
#include "features/shared/support_image.h"
#include "features/shared/support_parts.h"
#include "features/shared/support_time.h"
#include "kit/overlay/picture_viewer.h"
#include "kit/theme/styles.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/canvas.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/spinner.h"
#include "kit/widgets/paint.h"
#include "runtime/errors.h"
#include "shell/page_context.h"
#include "shell/page_stack.h"
#include "state/app_state.h"
#include "vpn/xray_link.h"

namespace quorvel {

namespace {

constexpr double kBubbleShare = 0.78;
constexpr int kBubbleMax = 520;
constexpr double kBubbleRadius = 16, kBubbleTail = 4;
constexpr int kFieldLines = 5;
constexpr int kLineHeight = 21;
constexpr const char* kReceivedNote = "Мы получили обращение и ответим здесь. Обычно в течение нескольких часов.";
constexpr const char* kReopenHint = "Написать — обращение откроется снова";
constexpr const char* kHint = "Сообщение";

// Corners of radius 16, except the one by the tail: 4.
void bubblePath(cairo_t* cr, double w, double h, bool mine) {
  // With `mine`, the small corner is bottom-right, otherwise bottom-left. The arcs run clockwise
  // from the top-right corner.
  double tl = kBubbleRadius, tr = kBubbleRadius, br = mine ? kBubbleTail : kBubbleRadius,
         bl = mine ? kBubbleRadius : kBubbleTail;
  cairo_new_sub_path(cr);
  cairo_arc(cr, w - tr, tr, tr, -M_PI / 2, 0);
  cairo_arc(cr, w - br, h - br, br, 0, M_PI / 2);
  cairo_arc(cr, bl, h - bl, bl, M_PI / 2, M_PI);
  cairo_arc(cr, tl, tl, tl, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

// One message: at most 78 % of the window's width and never wider than 520.
class Bubble : public Gtk::Box {
 public:
  Bubble(const SupportMessage& m, bool isMine, ApiClient& api, SupportImage::Open open)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), mine(isMine) {
    set_name(mine ? "bubble-mine" : "bubble-theirs");
    set_halign(mine ? Gtk::ALIGN_END : Gtk::ALIGN_START);
    set_margin_start(0);
    const double padX = 13, padY = 9;
    content.set_margin_start(int(padX));
    content.set_margin_end(int(padX));
    content.set_margin_top(int(padY));
    content.set_margin_bottom(int(padY - 2));
    pack_start(content, true, true);

    if (!mine) {
      author.set_text(m.author);
      author.set_name("bubble-author");
      author.set_xalign(0);
      author.set_ellipsize(Pango::ELLIPSIZE_END);
      styleLabel(author, QvTheme::body(12, 700, m.fromAdmin ? palette::success : palette::accent));
      content.pack_start(author, false, false);
    }
    if (m.image) {
      image = std::make_unique<SupportImage>(api, *m.image, std::move(open));
      content.pack_start(*image, false, false);
    }
    if (!m.text.empty()) {
      text.set_text(m.text);
      text.set_name("bubble-text");
      text.set_selectable(true);
      text.set_can_focus(false);
      text.set_line_wrap(true);
      text.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      text.set_xalign(0);
      text.set_max_width_chars(70);
      styleLabel(text, QvTheme::body(14.5, 400, mine ? palette::white : palette::text));
      content.pack_start(text, false, false);
    }
    time.set_text(supportTime(m.createdAt));
    time.set_name("bubble-time");
    time.set_halign(Gtk::ALIGN_END);
    styleLabel(time, QvTheme::body(11, 400, mine ? palette::white.withOpacity(0.72) : palette::mutedText));
    content.pack_start(time, false, false);
    // A message with no text, only a picture, is named "картинка".
    if (auto acc = get_accessible())
      acc->set_name((mine ? std::string("Вы") : m.author) + ": " + (m.text.empty() ? "картинка" : m.text));
    show_all();
  }

  bool isMine() const { return mine; }

 protected:
  // Height-for-width, so wrapped text gets a height that matches the capped width.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  // Only the natural width is capped. The minimum is then lowered to stay no larger than the
  // natural width, as GTK requires.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    int cap = widthCap();
    natural = std::min(natural, cap);
    minimum = std::min(minimum, natural);
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    cairo_t* c = cr->cobj();
    bubblePath(c, w, h, mine);
    if (mine) {
      cairo_pattern_t* p = gradients::accent.pattern(0, 0, w, h);
      cairo_set_source(c, p);
      cairo_fill(c);
      cairo_pattern_destroy(p);
    } else {
      palette::raisedSurface.setSource(c);
      // fill_preserve keeps the path, but it is cleared and traced again half a pixel in, so the 1
      // px border lands on whole pixels.
      cairo_fill_preserve(c);
      palette::border.setSource(c);
      cairo_set_line_width(c, 1);
      cairo_save(c);
      cairo_translate(c, 0.5, 0.5);
      cairo_new_path(c);
      bubblePath(c, w - 1, h - 1, mine);
      cairo_stroke(c);
      cairo_restore(c);
    }
    // The children are drawn over the background just painted.
    return Gtk::Box::on_draw(cr);
  }

 private:
  // Example: a 600 px window gives min(520, 468) = 468, and a 1000 px window gives 520. Outside a
  // window, or before one has a width above 1, the cap is 520.
  int widthCap() const {
    auto* top = const_cast<Bubble*>(this)->get_toplevel();
    int window = top && top->get_is_toplevel() ? top->get_allocated_width() : 0;
    if (window <= 1) return kBubbleMax;
    return std::min(kBubbleMax, int(window * kBubbleShare));
  }

  bool mine;
  Gtk::Box content{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label author, text, time;
  std::unique_ptr<SupportImage> image;
};

// What tells two threads apart on screen, apart from the ticket's status.
std::string keyOf(const SupportMessage& m) {
  // Control-character separators keep neighbouring fields from running together into the same key.
  // The time is cut to whole seconds.
  return std::string(m.fromAdmin ? "1" : "0") + m.author + '\x1f' + m.text + '\x1f' + m.image.value_or("") + '\x1f' +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m.createdAt.time_since_epoch()).count());
}

std::string signatureOf(const SupportThread& t) {
  std::string s;
  // The signature is the message keys in order, each ended by a separator, so any change in order,
  // content or count changes it.
  for (const auto& m : t.messages) s += keyOf(m) + '\x1e';
  return s;
}

void transparent(Gtk::Widget& w) { w.get_style_context()->add_class(styles::transparent); }

// The round send button's face: an arrow on the accent gradient.
class SendFace : public Canvas {
 public:
  SendFace() { set_size_request(40, 40); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height(), d = std::min(w, h);
    cairo_t* c = cr->cobj();
    cairo_arc(c, w / 2, h / 2, d / 2, 0, 2 * M_PI);
    cairo_pattern_t* p = gradients::accent.pattern(w / 2 - d / 2, 0, d, h);
    cairo_set_source(c, p);
    cairo_fill(c);
    cairo_pattern_destroy(p);
    support_icons::send().paint(c, w / 2 - 10, h / 2 - 10, 20, palette::white);
    return true;
  }
};

}  // namespace

// staff decides which side counts as "mine" in makeBubble. refreshMs is the polling period of the
// timer set up at the end.
SupportChat::SupportChat(PageContext& context, Load loadAction, Send sendAction, bool staffView, Hooks extra,
                         unsigned refreshMs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx(context), load(std::move(loadAction)), send(std::move(sendAction)),
      staff(staffView), hooks(std::move(extra)),
      view([this] { return load(); }, [this](Gtk::Box&, const SupportThread& thread) { show(thread); }) {
  set_name("support-chat");
  set_hexpand(true);
  set_vexpand(true);

  // Until the first thread came: a spinner, or the failure with "Повторить".
  // Later failures are silent and the last thread stays.
  view.setErrorView([](const std::string& sentence, std::function<void()> retry) {
    return std::make_unique<support::Info>(support_icons::noNetwork(), sentence, std::move(retry));
  });

  // The thread: the message list, the pending picture, the composer.
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller.set_vexpand(true);
  scroller.set_name("chat-messages");
  transparent(scroller);
  list.set_margin_start(16);
  list.set_margin_end(16);
  list.set_margin_top(10);
  list.set_margin_bottom(14);
  list.pack_start(headerSlot, false, false);
  list.pack_start(messages, false, false);
  scroller.add(list);
  if (auto* viewport = scroller.get_child()) transparent(*viewport);
  // After a jump the list stays at its end while it grows (pictures arrive,
  // lines wrap anew) until the reader scrolls away from it.
  auto adj = scroller.get_vadjustment();
  adj->signal_changed().connect([this] {
    if (stickToEnd) scrollToEnd();
  });
  adj->signal_value_changed().connect([this] {
    auto a = scroller.get_vadjustment();
    // The reader counts as scrolled away when more than 1 px above the bottom. Moves made by
    // scrollToEnd are ignored through `jumping`.
    if (!jumping && stickToEnd && a->get_value() < a->get_upper() - a->get_page_size() - 1) stickToEnd = false;
  });
  // Near the top, the earlier messages are shown too, a window at a time.
  adj->signal_changed().connect([this] { keepDistanceFromEnd(); });
  scroller.signal_edge_reached().connect([this](Gtk::PositionType edge) {
    if (edge == Gtk::POS_TOP) showEarlier();
  });
  threadView.pack_start(scroller, true, true);

  pendingSlot.set_margin_start(16);
  pendingSlot.set_margin_end(16);
  pendingSlot.set_margin_bottom(8);
  // Hidden until setPending shows it.
  pendingSlot.set_no_show_all(true);
  threadView.pack_start(pendingSlot, false, false);

  auto* line = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
  threadView.pack_start(*line, false, false);

  composer.set_name("chat-composer");
  composer.set_margin_start(10);
  composer.set_margin_end(10);
  composer.set_margin_top(8);
  composer.set_margin_bottom(10);
  pictureButton.set_name("chat-picture-button");
  pictureButton.set_relief(Gtk::RELIEF_NONE);
  pictureButton.get_style_context()->add_class(styles::iconButton);
  pictureButton.add(*Gtk::manage(new IconView(support_icons::picture(), 24, palette::mutedText)));
  pictureButton.set_valign(Gtk::ALIGN_END);
  pictureButton.set_tooltip_text("Прикрепить картинку");
  if (auto acc = pictureButton.get_accessible()) acc->set_name("Прикрепить картинку");
  pictureButton.signal_clicked().connect([this] { tasks.run(pickPicture(), "support picture choice"); });
  composer.pack_start(pictureButton, false, false);

  field.set_name("chat-field");
  field.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field.set_accepts_tab(false);
  field.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES | Gtk::INPUT_HINT_SPELLCHECK);
  field.set_top_margin(9);
  field.set_bottom_margin(9);
  field.set_left_margin(4);
  field.set_right_margin(4);
  field.get_style_context()->add_class(styles::composerField);
  field.get_buffer()->signal_changed().connect([this] { refreshComposer(); });
  fieldScroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  fieldScroller.set_propagate_natural_height(true);
  // The field grows from one line to five: at least 21+18 = 39 px and at most 21×5+18 = 123 px.
  // The 18 covers the 9 px top and bottom margins.
  fieldScroller.set_min_content_height(kLineHeight + 18);
  fieldScroller.set_max_content_height(kLineHeight * kFieldLines + 18);
  transparent(fieldScroller);
  fieldScroller.add(field);
  hint.set_name("chat-hint");
  hint.set_xalign(0);
  hint.set_valign(Gtk::ALIGN_START);
  hint.set_margin_top(9);
  hint.set_margin_start(6);
  hint.set_ellipsize(Pango::ELLIPSIZE_END);
  // Shown only while the field is empty, whatever shows the thread again.
  hint.set_no_show_all(true);
  styleLabel(hint, QvTheme::body(14.5, 400, palette::dimText));
  fieldOverlay.add(fieldScroller);
  fieldOverlay.add_overlay(hint);
  // Pass-through lets clicks on the hint reach the field beneath it.
  fieldOverlay.set_overlay_pass_through(hint, true);
  fieldOverlay.set_hexpand(true);
  composer.pack_start(fieldOverlay, true, true);

  sendButton.set_name("chat-send-button");
  sendButton.set_relief(Gtk::RELIEF_NONE);
  sendButton.get_style_context()->add_class(styles::iconButton);
  sendButton.set_valign(Gtk::ALIGN_END);
  sendButton.set_tooltip_text("Отправить");
  if (auto acc = sendButton.get_accessible()) acc->set_name("Отправить");
  // sendFace switches between the arrow and the spinner by these names; refreshComposer picks
  // which one shows.
  sendFace.add(*Gtk::manage(new SendFace()), "arrow");
  auto* sendSpinner = Gtk::manage(new ProgressSpinner(18, 2, palette::accent));
  sendSpinner->set_name("chat-send-spinner");
  sendFace.add(*sendSpinner, "spinner");
  sendButton.add(sendFace);
  // Every click starts a task; sendNow returns at once while a send is already running.
  sendButton.signal_clicked().connect([this] { tasks.run(sendNow(), "support message"); });
  composer.pack_start(sendButton, false, false);
  threadView.pack_start(composer, false, false);
  view.content().pack_start(threadView, true, true);

  pack_start(view, true, true);
  show_all();
  // Sets the hint and the buttons for the empty field before any thread arrives.
  refreshComposer();

  // The first load starts immediately; the timer covers only the later ones.
  view.load();
  // A tick while the last load still waits leaves it be, so a slow server
  // still gets to answer.
  tasks.every(refreshMs, [this] {
    if (!view.isLoading()) view.load();
  });
}

SupportChat::~SupportChat() = default;

// sendNow awaits this, so its spinner stays until the view has reloaded.
Task<void> SupportChat::reload() { co_await view.reloadNow(); }

void SupportChat::show(const SupportThread& thread) {
  // A thread has changed when its count of messages has: a refresh that
  // brings the same count leaves the reader where he is.
  bool changed = shownCount != long(thread.messages.size());
  shownCount = long(thread.messages.size());
  showThread(changed);
  // Both hooks run on every load, whether or not anything changed.
  if (hooks.thread) hooks.thread(thread);
  if (hooks.loaded) hooks.loaded();
  // After the list is on screen and laid out.
  if (changed) tasks.after(0, [this] { jumpToEndSoon(); });
}

void SupportChat::showThread(bool messagesChanged) {
  const SupportThread* current = thread();
  std::string signature = signatureOf(*current);
  // The header block is built anew only when the thread brought something
  // new, so that a refresh does not fold up what the reader opened in it.
  std::string headerKey = signature + '\x1d' + current->ticket.status + '\x1d' + current->diagnostics.dump() +
                          '\x1d' + (current->user ? current->user->dump() : std::string());
  // The header is also built when no block exists yet, for example on the first load or after the
  // hook returned null the last time.
  if (hooks.header && (headerKey != shownHeaderKey || !headerBlock)) {
    shownHeaderKey = headerKey;
    if (headerBlock) headerSlot.remove(*headerBlock);
    headerBlock = hooks.header(*current);
    if (headerBlock) {
      headerSlot.pack_start(*headerBlock, false, false);
      headerBlock->show();
    }
  }
  // The list is rebuilt when the count changed, when any message differs, or on the first show (no
  // chip yet). rebuildMessages still keeps the bubbles that match.
  if (messagesChanged || signature != shownSignature || !chip) {
    shownSignature = signature;
    rebuildMessages();
  }
  // chip exists here, because the !chip condition above forces rebuildMessages, which makes it, on
  // the first call.
  chip->setStatus(current->ticket.status);
  updateHint();
}

Gtk::Widget& SupportChat::makeBubble(const SupportMessage& m) {
  ApiClient& api = ctx.state.api;
  // A bubble is "mine" when its fromAdmin matches the viewer: staff see admin messages on their
  // side, the person sees their own.
  auto bubble = std::make_unique<Bubble>(m, m.fromAdmin == staff, api, [this](Glib::RefPtr<Gdk::Pixbuf> p) {
    ctx.pages.present(std::make_unique<PictureViewer>(p));
  });
  Gtk::Widget& ref = *bubble;
  messages.pack_start(ref, false, false);
  ref.show();
  // `bubbles` owns the bubbles in on-screen order. showEarlier takes the last one back out to move
  // it to the front.
  bubbles.push_back(std::move(bubble));
  return ref;
}

void SupportChat::rebuildMessages() {
  const SupportThread* current = thread();
  // The status chip is made once and stays the first child of `messages`; showEarlier relies on
  // that when it inserts from position 1.
  if (!chip) {
    chip = std::make_unique<SupportStatusChip>(current->ticket.status);
    chip->set_margin_bottom(4);
    messages.pack_start(*chip, false, false);
    chip->show();
  }
  const auto& all = current->messages;
  std::vector<std::string> keys;
  keys.reserve(all.size());
  for (const auto& m : all) keys.push_back(keyOf(m));

  // The messages shown so far stay as long as they are still the same, so a
  // new message adds one bubble; from the first that differs on, they are
  // made again.
  std::size_t same = 0;
  // `same` counts how many shown keys still match the thread from shownFrom on. Example: shownFrom
  // 10 with keys for messages 10 to 39, and a thread that now has 41 messages with those
  // unchanged, give same = 30. Only message 40 then gets a new bubble.
  if (shownFrom <= all.size())
    while (same < shownKeys.size() && shownFrom + same < all.size() && keys[shownFrom + same] == shownKeys[same]) ++same;
  // Everything is reset when nothing was shown, when the thread is now shorter than shownFrom, or
  // when even the first shown message differs. Then the window starts kShownAtOnce messages before
  // the end, or at 0 for a shorter thread.
  if (shownKeys.empty() || shownFrom > all.size() || (same == 0 && !shownKeys.empty())) {
    // Nothing to keep: the latest window of messages, earlier ones on demand.
    same = 0;
    shownFrom = all.size() > kShownAtOnce ? all.size() - kShownAtOnce : 0;
  }
  // Bubbles past the matching prefix leave the box and are destroyed by the resize. The note is
  // always removed and made again below, so it stays last.
  for (std::size_t k = same; k < bubbles.size(); ++k) messages.remove(*bubbles[k]);
  bubbles.resize(same);
  shownKeys.resize(same);
  if (note) messages.remove(*note);
  note.reset();
  for (std::size_t i = shownFrom + same; i < all.size(); ++i) {
    makeBubble(all[i]);
    shownKeys.push_back(keys[i]);
  }

  bool staffWrote = false;
  for (const auto& m : all) staffWrote = staffWrote || m.fromAdmin;
  // The note is shown only on the person's side, and only while no staff message exists anywhere
  // in the thread, shown or not.
  if (!staff && !staffWrote) {
    note = std::make_unique<Gtk::Label>(kReceivedNote);
    note->set_name("chat-note");
    note->set_justify(Gtk::JUSTIFY_CENTER);
    note->set_line_wrap(true);
    note->set_max_width_chars(46);
    note->set_margin_top(6);
    styleLabel(*note, text_roles::secondary());
    messages.pack_start(*note, false, false);
    note->show();
  }
}

void SupportChat::showEarlier() {
  const SupportThread* current = thread();
  // Nothing to do when everything is already shown, or when shownFrom lies past the thread's end.
  if (!current || shownFrom == 0 || shownFrom > current->messages.size()) return;
  const std::size_t from = shownFrom > kShownAtOnce ? shownFrom - kShownAtOnce : 0;
  // The reader keeps looking at the same message while the list grows above.
  auto adj = scroller.get_vadjustment();
  // Example: upper 3000 and value 2500 give fromEnd 500. When the list then grows to 4200,
  // keepDistanceFromEnd sets the value to 3700.
  fromEnd = adj->get_upper() - adj->get_value();
  std::vector<std::unique_ptr<Gtk::Widget>> earlier;
  std::vector<std::string> keys;
  for (std::size_t i = from; i < shownFrom; ++i) {
    // makeBubble appends to the box and to bubbles. The new bubble is taken back out so the
    // earlier ones can be placed in front.
    makeBubble(current->messages[i]);
    earlier.push_back(std::move(bubbles.back()));
    bubbles.pop_back();
    keys.push_back(keyOf(current->messages[i]));
  }
  // After the status chip, in order.
  for (std::size_t k = 0; k < earlier.size(); ++k) messages.reorder_child(*earlier[k], int(k) + 1);
  bubbles.insert(bubbles.begin(), std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end()));
  shownKeys.insert(shownKeys.begin(), keys.begin(), keys.end());
  shownFrom = from;
}

void SupportChat::keepDistanceFromEnd() {
  // Skipped while stuck to the end, where scrollToEnd wins. A saved distance is used only once.
  if (!fromEnd || stickToEnd) return;
  auto adj = scroller.get_vadjustment();
  const double target = adj->get_upper() - *fromEnd;
  fromEnd.reset();
  adj->set_value(target);
}

void SupportChat::updateHint() {
  const SupportThread* current = thread();
  bool reopen = current && current->ticket.status == "resolved" && !staff;
  hint.set_text(reopen ? kReopenHint : kHint);
  if (auto acc = field.get_accessible()) acc->set_name(hint.get_text());
}

void SupportChat::jumpToEndSoon() {
  // Does nothing while the scroller is not mapped, and stickToEnd then keeps its value.
  if (!scroller.get_mapped()) return;
  stickToEnd = true;
  scrollToEnd();
}

void SupportChat::scrollToEnd() {
  auto adj = scroller.get_vadjustment();
  // `jumping` marks this set_value as the code's own, so the value-changed handler does not read
  // it as the reader scrolling away.
  jumping = true;
  adj->set_value(adj->get_upper() - adj->get_page_size());
  jumping = false;
}

void SupportChat::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Bubbles take their width from the window's: measure them again when it
  // changes.
  auto* top = get_toplevel();
  // Uses the toplevel's width because widthCap reads the window's. The resize is deferred to the
  // next tick rather than queued during allocation.
  int width = top ? top->get_allocated_width() : allocation.get_width();
  if (width != lastWidth) {
    lastWidth = width;
    tasks.after(0, [this] {
      for (auto& b : bubbles) b->queue_resize();
    });
  }
}

std::string SupportChat::composerText() const {
  // Text of only whitespace counts as empty in sendNow.
  return std::string(trimSpace(std::string(field.get_buffer()->get_text())));
}

void SupportChat::refreshComposer() {
  // The hint follows the raw buffer: any character, spaces included, hides it.
  bool empty = field.get_buffer()->size() == 0;
  hint.set_visible(empty);
  pictureButton.set_sensitive(!isSending);
  sendButton.set_sensitive(!isSending);
  sendFace.set_visible_child(isSending ? "spinner" : "arrow");
}

void SupportChat::setPending(std::optional<Bytes> bytes) {
  pending = std::move(bytes);
  if (preview) pendingSlot.remove(*preview);
  preview.reset();
  if (pending) {
    preview = std::make_unique<support::ImagePreview>(*pending, [this] {
      // Removal is deferred to the next tick, because this callback comes from the preview that
      // setPending destroys.
      tasks.after(0, [this] { setPending(std::nullopt); });
    });
    pendingSlot.pack_start(*preview, false, false);
    preview->show();
  }
  pendingSlot.set_visible(pending.has_value());
}

Task<void> SupportChat::pickPicture() {
  auto bytes = co_await pickSupportImage(*this, ctx.pages);
  // A cancel or a refusal keeps the picture already pending.
  if (bytes) setPending(std::move(bytes));
}

Task<void> SupportChat::sendNow() {
  if (isSending) co_return;
  std::string text = composerText();
  // With no trimmed text and no picture, nothing is sent and the composer is left as it was.
  if (text.empty() && !pending) co_return;
  isSending = true;
  refreshComposer();
  // The reply is the application's from here: it arrives even when the
  // person leaves the chat at once.
  Pending<void> reply = ctx.pages.writes().start(send(text, pending), "support message");
  bool sent = false;
  std::exception_ptr failure;
  try {
    co_await reply;
    sent = true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (sent) {
    // The field and the picture are cleared only after the server accepted the message; on failure
    // both stay for another try.
    field.get_buffer()->set_text("");
    setPending(std::nullopt);
    // The spinner stays until the thread with the new message is shown.
    co_await reload();
  } else {
    // userText turns the stored exception into the text of the message bar.
    ctx.pages.showMessage(userText(failure));
  }
  // Reached on both paths, so the buttons come back after the reload or after the error.
  isSending = false;
  refreshComposer();
}

}  // namespace quorvel
