/*
 * Small building blocks for the support screens: a header row, a status chip, a ticket card for
 * lists, an info block, and the preview of a picture waiting to be sent. Each one builds its
 * children in its constructor and gets behaviour only as callbacks, which it calls only when they
 * are non-empty. The ticket card uses the chip's status mapping for both its chip and its
 * accessible name, so they name the same state. The preview is the one asynchronous part: it
 * decodes its own copy of the bytes through its tasks and shows a placeholder until that ends.
 */
#include "features/shared/support_parts.h"

#include <gtkmm/drawingarea.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/icons/support_icons.h"
#include "features/shared/support_time.h"
#include "kit/data/picture_decode.h"
#include "kit/theme/metrics.h"
#include "kit/theme/styles.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/glass_card.h"
#include "kit/icons/glyphs.h"
#include "kit/widgets/picture_cache.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/accessible_name.h"
#include "kit/widgets/paint.h"
#include "runtime/async.h"

namespace quorvel {

namespace {

constexpr double kUnreadDot = 8;
constexpr int kPreviewHeight = 120;
constexpr int kPreviewMinWidth = 90, kPreviewMaxWidth = 240;
constexpr double kPreviewRadius = 12;
constexpr double kCloseSide = 24;

// The small Accent dot before an unread ticket's title.
class Dot : public Gtk::DrawingArea {
 public:
  Dot() {
    set_size_request(int(kUnreadDot), int(kUnreadDot));
    set_valign(Gtk::ALIGN_CENTER);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    palette::accent.setSource(cr->cobj());
    // Fills a circle of diameter kUnreadDot centred in the allocation.
    cr->arc(get_allocated_width() / 2.0, get_allocated_height() / 2.0, kUnreadDot / 2, 0, 2 * M_PI);
    cr->fill();
    return true;
  }
};

}  // namespace

// ---- SupportHeader ----

SupportHeader::SupportHeader(const std::string& title, std::function<void()> back, Gtk::Widget* action)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6) {
  set_name("support-header");
  // In line with the cards below it, with room for the back arrow's focus
  // ring (the staff console's screens too).
  set_margin_start(metrics::pageSide);
  set_margin_end(metrics::pageSide);
  set_margin_top(8);
  // Gtk::manage hands the arrow to the button, which then owns it.
  auto* arrow = Gtk::manage(new IconView(glyphs::back(), 22, palette::text));
  backButton.add(*arrow);
  backButton.set_name("back-button");
  backButton.set_relief(Gtk::RELIEF_NONE);
  backButton.get_style_context()->add_class(styles::iconButton);
  backButton.set_tooltip_text("Назад");
  setAccessibleName(backButton, "Назад");
  // An empty callback makes the click do nothing.
  backButton.signal_clicked().connect([back = std::move(back)] {
    if (back) back();
  });
  pack_start(backButton, false, false);

  heading.set_text(title);
  heading.set_name("support-title");
  heading.set_ellipsize(Pango::ELLIPSIZE_END);
  heading.set_single_line_mode(true);
  heading.set_xalign(0);
  styleLabel(heading, text_roles::pageTitle());
  pack_start(heading, true, true);
  // The action is packed at the far end but not owned here; the caller keeps it alive.
  if (action) pack_end(*action, false, false);
}

// ---- SupportStatusChip ----

std::string SupportStatusChip::label(const std::string& status) {
  // Any status other than the two known ones, an empty string included, reads as open; color
  // splits the same three ways, so label and colour always agree.
  if (status == "resolved") return "Решено";
  if (status == "in_progress") return "В работе";
  return "Открыто";
}

Color SupportStatusChip::color(const std::string& status) {
  if (status == "resolved") return palette::success;
  if (status == "in_progress") return palette::warning;
  return palette::accent;
}

SupportStatusChip::SupportStatusChip(const std::string& status) : Pill(metrics::ticketPill) {
  set_name("support-status-chip");
  set_halign(Gtk::ALIGN_CENTER);
  set_hexpand(false);
  setStatus(status);
}

// Text and colour change together, so the chip can follow a status change after construction.
void SupportStatusChip::setStatus(const std::string& status) {
  setText(label(status));
  setLook(color(status));
}

// ---- SupportTicketTile ----

SupportTicketTile::SupportTicketTile(const SupportTicket& ticket, std::function<void()> tap, bool staffView)
    : GlassCard(Insets::all(0), ticket.unread > 0 ? palette::accent.withOpacity(0.55) : palette::border),
      chip(ticket.status) {
  set_name("support-ticket-tile");
  // `unread` sets the border colour in the initializer, the dot, the title weight and the
  // accessible name.
  const bool unread = ticket.unread > 0;

  button.set_name("ticket-button");
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class(styles::cardButton);
  button.signal_clicked().connect([fn = std::move(tap)] {
    if (fn) fn();
  });
  rows.set_margin_start(16);
  rows.set_margin_end(16);
  rows.set_margin_top(14);
  rows.set_margin_bottom(14);
  button.add(rows);
  setChild(button);

  // The dot exists only for unread tickets; otherwise the member stays null.
  if (unread) {
    unreadDot = std::make_unique<Dot>();
    unreadDot->set_name("unread-dot");
    top.pack_start(*unreadDot, false, false);
  }
  // Staff see who wrote, or a dash when the ticket has no email, with the id and subject on a
  // second line; users see the subject alone.
  std::string heading = staffView ? ticket.email.value_or("—") : ticket.subject;
  title.set_text(heading);
  title.set_name("ticket-title");
  title.set_ellipsize(Pango::ELLIPSIZE_END);
  title.set_single_line_mode(true);
  title.set_xalign(0);
  styleLabel(title, QvTheme::body(15, unread ? 800 : 700));
  top.pack_start(title, true, true);
  top.pack_end(chip, false, false);
  rows.pack_start(top, false, false);

  if (staffView) {
    // For example, ticket 42 with subject "Refund" gives "#42 · Refund".
    secondLine.set_text("#" + std::to_string(ticket.id) + " · " + ticket.subject);
    secondLine.set_name("ticket-subject-line");
    secondLine.set_ellipsize(Pango::ELLIPSIZE_END);
    secondLine.set_single_line_mode(true);
    secondLine.set_xalign(0);
    styleLabel(secondLine, QvTheme::body(12.5, 500, palette::mutedText));
    rows.pack_start(secondLine, false, false);
  }

  lastText.set_text(ticket.lastFromAdmin ? "Поддержка: " + ticket.lastText : ticket.lastText);
  lastText.set_name("ticket-last-text");
  lastText.set_line_wrap(true);
  lastText.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // At most two wrapped lines; the rest is ellipsized.
  lastText.set_lines(2);
  lastText.set_ellipsize(Pango::ELLIPSIZE_END);
  lastText.set_xalign(0);
  lastText.set_yalign(0);
  lastText.set_max_width_chars(60);
  styleLabel(lastText, QvTheme::body(13.5, 400, palette::mutedText));
  when.set_text(supportTime(ticket.updatedAt));
  when.set_name("ticket-time");
  when.set_valign(Gtk::ALIGN_END);
  styleLabel(when, QvTheme::body(12, 400, palette::dimText));
  bottom.pack_start(lastText, true, true);
  bottom.pack_end(when, false, false);
  rows.pack_start(bottom, false, false);

  // An empty heading (an empty subject, or an email that is present but empty) falls back to a
  // generic word. The status label follows, and for unread tickets a note that a reply is waiting.
  std::string name = (heading.empty() ? std::string("Обращение") : heading) + ", " + SupportStatusChip::label(ticket.status);
  if (unread) name += ", есть ответ";
  setAccessibleName(button, name, Atk::ROLE_PUSH_BUTTON);
  show_all();
}

namespace support {

// ---- Info ----

Info::Info(Icon icon, const std::string& text, std::function<void()> retry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), iconView(std::move(icon), 40, palette::mutedText) {
  set_name("support-info");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_margin_top(28);
  set_margin_bottom(28);
  iconView.set_halign(Gtk::ALIGN_CENTER);
  pack_start(iconView, false, false);
  message.set_text(text);
  message.set_name("info-text");
  message.set_justify(Gtk::JUSTIFY_CENTER);
  message.set_line_wrap(true);
  message.set_max_width_chars(40);
  styleLabel(message, QvTheme::body(14, 400, palette::mutedText));
  pack_start(message, false, false);
  // The retry button exists only when a callback is given.
  if (retry) {
    retryButton = std::make_unique<TextButton>("Повторить", QvTheme::body(14, 700, palette::accent));
    retryButton->set_name("retry-button");
    retryButton->set_halign(Gtk::ALIGN_CENTER);
    retryButton->signal_clicked().connect(std::move(retry));
    pack_start(*retryButton, false, false);
  }
  show_all();
}

// ---- ImagePreview ----

class ImagePreview::Thumb : public Gtk::DrawingArea {
 public:
  Thumb() {
    // Placeholder size until a picture arrives; showPicture replaces it.
    set_size_request(160, kPreviewHeight);
    set_name("image-preview-picture");
    setAccessibleName(*this, "Прикреплённая картинка", Atk::ROLE_IMAGE);
  }

  void showPicture(Glib::RefPtr<Gdk::Pixbuf> pic) {
    picture.emplace(std::move(pic));
    // Width follows the aspect at 120 px high, clamped to 90–240: 1000×500 gives 240; 300×600
    // gives 60, raised to 90; 4000×1000 gives 480, cut to 240.
    int width = int(double(picture->width()) / picture->height() * kPreviewHeight);
    set_size_request(std::clamp(width, kPreviewMinWidth, kPreviewMaxWidth), kPreviewHeight);
    queue_draw();
  }
  bool shown() const { return picture.has_value(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    paint::roundedRect(cr->cobj(), 0, 0, w, h, kPreviewRadius);
    cr->clip();
    // Until decoding succeeds, a surface fill with a 32 px picture icon centred on it.
    if (!picture) {
      palette::surface.setSource(cr->cobj());
      cr->paint();
      support_icons::picture().paint(cr->cobj(), w / 2 - 16, h / 2 - 16, 32, palette::mutedText);
      return true;
    }
    // Cover scale as in the chat thumbnail: the larger ratio fills both sides, and the overflow is
    // centred and clipped by the rounded rect.
    double s = std::max(w / picture->width(), h / picture->height());
    picture->paint(cr, (w - picture->width() * s) / 2, (h - picture->height() * s) / 2, s);
    return true;
  }

 private:
  std::optional<PictureCache> picture;
};

namespace {
// The close mark: a dark disc with a white cross.
class CloseMark : public Gtk::DrawingArea {
 public:
  CloseMark() { set_size_request(int(kCloseSide), int(kCloseSide)); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The disc's diameter is the shorter side, and the 12 px cross sits centred in it: for 24 px,
    // inset = (24 − 12) / 2 = 6.
    double side = std::min(get_allocated_width(), get_allocated_height());
    palette::black.withOpacity(0.65).setSource(cr->cobj());
    cr->arc(get_allocated_width() / 2.0, get_allocated_height() / 2.0, side / 2, 0, 2 * M_PI);
    cr->fill();
    double inset = (side - 12) / 2;
    icons::close().paint(cr->cobj(), (get_allocated_width() - side) / 2 + inset,
                         (get_allocated_height() - side) / 2 + inset, 12, palette::white);
    return true;
  }
};
}  // namespace

ImagePreview::ImagePreview(const Bytes& bytes, std::function<void()> remove) : thumb(std::make_unique<Thumb>()) {
  set_name("image-preview");
  set_halign(Gtk::ALIGN_START);
  add(*thumb);
  close.set_name("image-preview-remove");
  close.set_relief(Gtk::RELIEF_NONE);
  close.get_style_context()->add_class(styles::iconButton);
  close.add(*Gtk::manage(new CloseMark()));
  close.set_halign(Gtk::ALIGN_END);
  close.set_valign(Gtk::ALIGN_START);
  close.set_margin_top(6);
  close.set_margin_end(6);
  close.set_tooltip_text("Убрать картинку");
  setAccessibleName(close, "Убрать картинку");
  close.signal_clicked().connect([fn = std::move(remove)] {
    if (fn) fn();
  });
  add_overlay(close);
  show_all();
  // Decoding starts at once on a shared copy of the caller's bytes, so the caller need not keep
  // its buffer alive.
  tasks.run(decode(std::make_shared<const Bytes>(bytes)), "picture preview");
}

ImagePreview::~ImagePreview() = default;

// True once a decode has succeeded; stays false if it fails.
bool ImagePreview::shown() const { return thumb->shown(); }

Task<void> ImagePreview::decode(std::shared_ptr<const Bytes> bytes) {
  int factor = std::max(1, get_scale_factor());
  // Covers the smallest box it may get: kPreviewMinWidth × kPreviewHeight.
  auto size = pictureSize(bytes->data(), bytes->size());
  // Same target rule as the chat picture, for a 90×120 box: pictures narrower than 0.75 get width
  // 90×factor, others height 120×factor. A 300×600 picture (0.5) takes the width path.
  int width = 0, height = kPreviewHeight * factor;
  if (size && double(size->width) / size->height < double(kPreviewMinWidth) / kPreviewHeight) {
    width = kPreviewMinWidth * factor;
    height = 0;
  }
  DecodedPicture decoded = co_await decodePicture(std::move(bytes), width, height);
  // A failed decode leaves the placeholder icon showing.
  if (!decoded.pixels) co_return;
  thumb->showPicture(decoded.pixels);
}

}  // namespace support
}  // namespace quorvel
