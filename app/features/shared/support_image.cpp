/*
 * Shows the picture of one chat message. Construction puts a spinner box in place and asks fetch
 * for the bytes, which come from the process-wide map, from a download already running or from a
 * new one. The bytes go to showBytes, which decodes them at bubble size and puts a Thumbnail in
 * place. A tap on the thumbnail runs openViewer, which decodes the same bytes again at viewer size
 * and passes the pixels to the open callback. Any failure puts a caption label in place instead,
 * and `state` records which of the four looks is shown.
 */
#include "features/shared/support_image.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/general.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <map>
#include <vector>

#include "kit/data/picture_decode.h"
#include "kit/theme/text_roles.h"
#include "kit/widgets/paint.h"
#include "kit/widgets/picture_cache.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/spinner.h"
#include "runtime/async.h"

namespace quorvel {

namespace {

constexpr int kBoxWidth = 160, kBoxHeight = 110;
constexpr double kRadius = 10;
constexpr int kMinWidth = 80;
constexpr const char* kFailed = "Картинка не загрузилась";
constexpr const char* kTooLarge = "Картинка слишком большая, чтобы её показать";

// One download shared by every picture that shows the same identifier.
struct Download {
  // Set only when the download has ended, together with `bytes`, so later fetch calls answer at
  // once instead of queueing.
  bool done = false;
  std::shared_ptr<const Bytes> bytes;  // null after a failure
  std::vector<std::function<void(std::shared_ptr<const Bytes>)>> waiters;
};

// A function-local static, so the map is built on first use and lasts for the whole process; only
// failed entries are ever erased.
std::map<std::string, std::shared_ptr<Download>>& cache() {
  static std::map<std::string, std::shared_ptr<Download>> downloads;
  return downloads;
}

Task<void> download(ApiClient& api, std::string id, std::shared_ptr<Download> d) {
  std::shared_ptr<const Bytes> got;
  try {
    got = std::make_shared<const Bytes>(co_await api.supportFile(id));
  } catch (...) {
    // Shown as "Картинка не загрузилась"; nothing else to report.
  }
  // A failed entry is dropped so the next fetch of this id starts a new download; the identity
  // check leaves alone any other entry stored under the id.
  if (!got) {
    auto it = cache().find(id);
    if (it != cache().end() && it->second == d) cache().erase(it);
  }
  // After a success, `done` and `bytes` are set before any waiter runs, so a waiter that calls
  // fetch for the same id gets the bytes at once.
  d->done = true;
  d->bytes = got;
  // Moved out first, so the list is left empty and the callbacks are released once they have run.
  auto waiters = std::move(d->waiters);
  for (auto& w : waiters) w(got);
}

// Calls `done` with the picture's bytes (null when the download failed): at
// once when they are here, else when the shared download ends.
void fetch(ApiClient& api, const std::string& id, std::function<void(std::shared_ptr<const Bytes>)> done) {
  // operator[] inserts an empty pointer for an unknown id. Three cases follow: a finished entry
  // answers now; an empty one gets a new Download with this callback as its first waiter and
  // starts it; a pending one just queues the callback.
  auto& entry = cache()[id];
  if (entry && entry->done) {
    done(entry->bytes);
    return;
  }
  if (!entry) {
    entry = std::make_shared<Download>();
    entry->waiters.push_back(std::move(done));
    spawn(download(api, id, entry), "support picture");
    return;
  }
  entry->waiters.push_back(std::move(done));
}

// The box that stands in for the picture while it downloads.
class LoadingBox : public Gtk::Box {
 public:
  LoadingBox() : spinner(18, 2, palette::mutedText) {
    set_size_request(kBoxWidth, kBoxHeight);
    set_halign(Gtk::ALIGN_START);
    spinner.set_halign(Gtk::ALIGN_CENTER);
    spinner.set_valign(Gtk::ALIGN_CENTER);
    pack_start(spinner, true, true);
    if (auto acc = get_accessible()) acc->set_name("Картинка загружается");
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    paint::roundedRect(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height(), kRadius);
    palette::black.withOpacity(0.18).setSource(cr->cobj());
    cr->fill();
    return Gtk::Box::on_draw(cr);
  }

 private:
  ProgressSpinner spinner;
};

// The picture 180 px high, scaled to cover its width, with rounded corners;
// a button that opens the viewer.
class Thumbnail : public Gtk::DrawingArea {
 public:
  Thumbnail(Glib::RefPtr<Gdk::Pixbuf> pic, std::function<void()> tap) : picture(std::move(pic)), onTap(std::move(tap)) {
    set_can_focus(true);
    set_halign(Gtk::ALIGN_START);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
    if (auto acc = get_accessible()) {
      acc->set_name("Открыть картинку");
      acc->set_role(Atk::ROLE_PUSH_BUTTON);
    }
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    // Natural width follows the picture's aspect at 180 px high and never goes under 80: a 400×300
    // picture gives 240, and a 100×400 one gives 45, raised to 80. Natural is therefore at least
    // 80, so minimum is always 80.
    natural = std::max(kMinWidth, int(double(picture.width()) / picture.height() * SupportImage::kHeight));
    minimum = std::min(kMinWidth, natural);
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = natural = SupportImage::kHeight;
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    // Cover scale: the larger ratio fills both sides, and the overflow is centred and clipped. A
    // 240×180 picture in an 80×180 allocation gives s = 1 and x = -80, so the middle third shows.
    double s = std::max(w / picture.width(), h / picture.height());
    cr->save();
    paint::roundedRect(cr->cobj(), 0, 0, w, h, kRadius);
    cr->clip();
    picture.paint(cr, (w - picture.width() * s) / 2, (h - picture.height() * s) / 2, s);
    cr->restore();
    if (has_visible_focus()) {
      paint::roundedRect(cr->cobj(), 1, 1, w - 2, h - 2, kRadius);
      palette::accent.setSource(cr->cobj());
      cr->set_line_width(2);
      cr->stroke();
    }
    return true;
  }

  bool on_button_press_event(GdkEventButton* event) override { return event->button == 1; }
  bool on_button_release_event(GdkEventButton* event) override {
    if (event->button != 1) return false;
    // Counts as a tap only when the button is released inside the widget, so dragging off before
    // letting go cancels it.
    if (event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() && event->y < get_allocated_height())
      onTap();
    return true;
  }
  bool on_key_press_event(GdkEventKey* event) override {
    switch (event->keyval) {
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
      case GDK_KEY_space: onTap(); return true;
      default: return Gtk::DrawingArea::on_key_press_event(event);
    }
  }

 private:
  PictureCache picture;
  std::function<void()> onTap;
};

}  // namespace

SupportImage::SupportImage(ApiClient& api, std::string pictureId, Open onOpen)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), id(std::move(pictureId)), open(std::move(onOpen)) {
  set_name("support-image");
  set_halign(Gtk::ALIGN_START);
  content = std::make_unique<LoadingBox>();
  pack_start(*content, false, false);
  content->show_all();
  // The callback goes through tasks.guard. It may run right here in the constructor when the bytes
  // are already cached, or later when the shared download ends.
  fetch(api, id, tasks.guard([this](std::shared_ptr<const Bytes> got) {
    if (got) tasks.run(showBytes(std::move(got)), "support picture");
    else showFailure(kFailed, Shown::failed);
  }));
}

SupportImage::~SupportImage() = default;

Task<void> SupportImage::showBytes(std::shared_ptr<const Bytes> got) {
  int factor = std::max(1, get_scale_factor());
  // Covers the smallest box the bubble gives it: 80 px wide, 180 px high.
  auto size = pictureSize(got->data(), got->size());
  // Decode target: by default 180 px high per scale factor, with width left 0. A picture narrower
  // than 80:180 would then come out under 80 px wide, so its width is fixed at 80 instead. A
  // 100×400 picture (0.25 < 0.44) gets width 80×factor; a 400×300 one gets height 180×factor.
  // Unknown sizes take the height path.
  int width = 0, height = kHeight * factor;
  if (size && double(size->width) / size->height < double(kMinWidth) / kHeight) {
    width = kMinWidth * factor;
    height = 0;
  }
  DecodedPicture decoded = co_await decodePicture(got, width, height);
  if (!decoded.pixels) {
    if (decoded.check == PictureCheck::tooLarge) showFailure(kTooLarge, Shown::tooLarge);
    else showFailure(kFailed, Shown::failed);
    co_return;
  }
  // Kept only after a successful decode; openViewer needs them to decode again at viewer size.
  bytes = std::move(got);
  if (content) remove(*content);
  content = std::make_unique<Thumbnail>(decoded.pixels, [this] { tasks.run(openViewer(), "support picture viewer"); });
  pack_start(*content, false, false);
  content->show();
  state = Shown::picture;
}

Task<void> SupportImage::openViewer() {
  // `opening` drops taps while a viewer decode is running; without bytes or an open callback,
  // nothing happens.
  if (opening || !bytes || !open) co_return;
  opening = true;
  DecodedPicture decoded = co_await decodePicture(bytes, kViewerSide, kViewerSide);
  opening = false;
  if (decoded.pixels) open(decoded.pixels);
}

void SupportImage::showFailure(const char* text, Shown why) {
  // Replaces whatever is shown, spinner or thumbnail, with a caption label; used for failed
  // downloads and failed decodes alike.
  if (content) remove(*content);
  auto label = std::make_unique<Gtk::Label>(text);
  label->set_halign(Gtk::ALIGN_START);
  styleLabel(*label, text_roles::caption());
  content = std::move(label);
  pack_start(*content, false, false);
  content->show();
  state = why;
}

}  // namespace quorvel
