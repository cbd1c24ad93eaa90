/*
 * Opens a native file chooser, parented to the calling widget's window when it has one, and waits
 * for its answer through a OneShot. It then reads the chosen file up to the size limit and checks
 * the picture header. Every path ends with either the bytes or nothing, and refusals show the
 * message bar for 4 s.
 */
#include "features/shared/pick_support_image.h"

#include <gio/gio.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include "runtime/async.h"
#include "runtime/gobject_ptr.h"
#include "kit/data/picture_size.h"
#include "runtime/one_shot.h"
#include "runtime/small_file.h"
#include "shell/page_stack.h"

namespace quorvel {

namespace {

constexpr const char* kTooLarge = "Картинка больше 4 МБ — выберите поменьше";
constexpr const char* kTooManyPixels = "Картинка больше 40 мегапикселей — выберите поменьше";
constexpr const char* kNotAPicture = "Это не картинка — выберите PNG, JPEG, GIF, BMP или WebP";
constexpr unsigned kTooLargeMs = 4000;

}  // namespace

Task<std::optional<Bytes>> pickSupportImage(Gtk::Widget& screen, PageStack& pages) {
  Glib::RefPtr<Gtk::FileChooserNative> chooser;
  // When the widget has no real toplevel window, the chooser is created without a parent.
  if (auto* top = dynamic_cast<Gtk::Window*>(screen.get_toplevel()); top && top->get_is_toplevel())
    chooser = Gtk::FileChooserNative::create("Картинка для поддержки", *top, Gtk::FILE_CHOOSER_ACTION_OPEN, "Выбрать",
                                             "Отмена");
  else
    chooser = Gtk::FileChooserNative::create("Картинка для поддержки", Gtk::FILE_CHOOSER_ACTION_OPEN, "Выбрать",
                                             "Отмена");
  auto filter = Gtk::FileFilter::create();
  filter->set_name("Image");
  for (const char* pattern : {"*.bmp", "*.gif", "*.jpeg", "*.jpg", "*.png", "*.webp"}) filter->add_pattern(pattern);
  chooser->add_filter(filter);
  chooser->set_select_multiple(false);
  chooser->set_modal(true);

  OneShot<int> response;
  // co_await below resumes once the dialog answers, whichever way it was closed.
  chooser->signal_response().connect([response](int r) { response.set(r); });
  chooser->show();
  int answer = co_await response;
  chooser->hide();
  if (answer != Gtk::RESPONSE_ACCEPT) co_return std::nullopt;
  Glib::RefPtr<Gio::File> chosen = chooser->get_file();
  if (!chosen) co_return std::nullopt;
  // g_object_ref adds a reference that the GPtr holds while the read is pending.
  GPtr<GFile> chosenFile(G_FILE(g_object_ref(chosen->gobj())));

  SmallFile file = co_await readSmallFile(chosenFile.get(), kSupportImageLimit);
  const char* refusal = nullptr;
  if (file.outcome == SmallFile::tooLarge) refusal = kTooLarge;
  // Only tooLarge gets a message. Other failed outcomes and empty files end silently.
  if (file.outcome != SmallFile::read || file.bytes.empty()) {
    if (refusal) pages.showMessage(refusal, kTooLargeMs);
    co_return std::nullopt;
  }
  // Whoever opens the ticket decodes it: a picture that unpacks to more
  // pixels than they would decode is not sent.
  switch (checkPicture(file.bytes.data(), file.bytes.size())) {
    case PictureCheck::fine: co_return std::move(file.bytes);
    case PictureCheck::tooLarge: refusal = kTooManyPixels; break;
    case PictureCheck::notAPicture: refusal = kNotAPicture; break;
  }
  // Reached only for the two refusals; a fine picture has already returned above.
  pages.showMessage(refusal, kTooLargeMs);
  co_return std::nullopt;
}

}  // namespace quorvel
