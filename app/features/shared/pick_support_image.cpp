#include "features/shared/pick_support_image.h"

#include <gio/gio.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include "runtime/async.h"
#include "runtime/gobject_ptr.h"
#include "runtime/one_shot.h"
#include "shell/page_stack.h"

namespace quorvel {

namespace {

constexpr const char* kTooLarge = "Картинка больше 4 МБ — выберите поменьше";
constexpr unsigned kTooLargeMs = 4000;

// The file's size, or none when it cannot be asked.
Task<std::optional<goffset>> sizeOf(GFile* file) {
  GAsyncResult* res = co_await gio([file](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_file_query_info_async(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, c, cb,
                            d);
  });
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info_finish(file, res, &error);
  if (!info) {
    g_clear_error(&error);
    co_return std::nullopt;
  }
  goffset size = g_file_info_get_size(info);
  g_object_unref(info);
  co_return size;
}

Task<std::optional<Bytes>> readAll(GFile* file) {
  GAsyncResult* res = co_await gio([file](GCancellable* c, GAsyncReadyCallback cb, void* d) {
    g_file_load_contents_async(file, c, cb, d);
  });
  GError* error = nullptr;
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_load_contents_finish(file, res, &contents, &length, nullptr, &error)) {
    g_clear_error(&error);
    co_return std::nullopt;
  }
  Bytes bytes(reinterpret_cast<const std::uint8_t*>(contents), reinterpret_cast<const std::uint8_t*>(contents) + length);
  g_free(contents);
  co_return bytes;
}

}  // namespace

Task<std::optional<Bytes>> pickSupportImage(Gtk::Widget& screen, PageStack& pages) {
  Glib::RefPtr<Gtk::FileChooserNative> chooser;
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
  chooser->signal_response().connect([response](int r) { response.set(r); });
  chooser->show();
  int answer = co_await response;
  chooser->hide();
  if (answer != Gtk::RESPONSE_ACCEPT) co_return std::nullopt;
  Glib::RefPtr<Gio::File> chosen = chooser->get_file();
  if (!chosen) co_return std::nullopt;
  GPtr<GFile> file(G_FILE(g_object_ref(chosen->gobj())));

  // Asked first, so that a huge file by mistake is never read into memory.
  auto size = co_await sizeOf(file.get());
  std::optional<Bytes> bytes;
  if (!size || *size <= goffset(kSupportImageLimit)) bytes = co_await readAll(file.get());
  bool tooLarge = (size && *size > goffset(kSupportImageLimit)) || (bytes && bytes->size() > kSupportImageLimit);
  if (tooLarge) {
    pages.showMessage(kTooLarge, kTooLargeMs);
    co_return std::nullopt;
  }
  if (!bytes || bytes->empty()) co_return std::nullopt;
  co_return bytes;
}

}  // namespace quorvel
