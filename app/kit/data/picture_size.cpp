#include "kit/data/picture_size.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

// Fed in small pieces, so that writing stops soon after the header.
constexpr std::size_t kChunk = 4096;

struct Probe {
  PictureSize size;
  bool stopped = false;  // the header was read
  bool known = false;    // of a format we read
};

const char* knownFormat(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  if (!format) return nullptr;
  gchar* name = gdk_pixbuf_format_get_name(format);
  const char* known = nullptr;
  for (const char* k : {"png", "jpeg", "gif", "bmp", "webp"})
    if (name && std::strcmp(name, k) == 0) known = k;
  g_free(name);
  return known;
}

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  const char* format = knownFormat(loader);
  probe->size = PictureSize{width, height, format ? format : ""};
  probe->stopped = true;
  probe->known = format != nullptr;
  // A size of nothing makes the loaders stop before they allocate or decode
  // anything.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

std::optional<PictureSize> pictureSize(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return std::nullopt;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Probe probe;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &probe);
  for (std::size_t at = 0; at < size && !probe.stopped;) {
    std::size_t n = std::min(kChunk, size - at);
    if (!gdk_pixbuf_loader_write(loader, data + at, n, nullptr)) break;
    at += n;
  }
  gdk_pixbuf_loader_close(loader, nullptr);  // fails after the stop; nothing to keep
  g_object_unref(loader);
  if (!probe.known || probe.size.width <= 0 || probe.size.height <= 0) return std::nullopt;
  return probe.size;
}

PictureCheck checkPicture(const std::uint8_t* data, std::size_t size, PictureSize* found) {
  auto got = pictureSize(data, size);
  if (!got) return PictureCheck::notAPicture;
  if (found) *found = *got;
  if (got->width > kPictureMaxSide || got->height > kPictureMaxSide ||
      (long long)got->width * got->height > kPictureMaxPixels)
    return PictureCheck::tooLarge;
  return PictureCheck::fine;
}

}  // namespace quorvel
